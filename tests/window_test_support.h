#pragma once

// Shared by the window's test programs: a private configuration directory per test, documents
// written on the fly, and desktop hooks that record instead of showing dialogs.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QMouseEvent>
#include <QPalette>
#include <QPrinter>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "main_window.h"
#include "page_look.h"
#include "utf8_path.h"
#include "../tools/dark_palette.h"

namespace window_test {

struct Message {
    QString title;
    QString text;
};

// Stands in for every dialog and for QDesktopServices; answers are set by the test.
struct RecordingDesktop {
    QList<Message> critical;
    QList<Message> information;
    QList<Message> about;
    QStringList open_dialog_calls;  // "caption|start dir|filter"
    QString file_to_choose;         // empty = cancel
    QList<Message> text_prompts;
    std::optional<QString> text_answer;  // nothing = cancel
    QList<QUrl> opened_urls;
    bool open_url_succeeds = true;
    bool mail_client = true;  // what the look-up for a mailto: handler answers
    // The print dialog: how often it was shown, and what "OK" does to the printer (nothing set
    // = cancel).
    int print_dialogs = 0;
    std::function<void(QPrinter&)> accept_print;
    QStringList save_dialog_calls;  // "caption|proposed path|filter"
    QString file_to_save;           // empty = cancel

    void install(folvane::MainWindow& window) {
        window.desktop.show_critical = [this](const QString& title, const QString& text) {
            critical.append({title, text});
        };
        window.desktop.show_information = [this](const QString& title, const QString& text) {
            information.append({title, text});
        };
        window.desktop.show_about = [this](const QString& title, const QString& text) {
            about.append({title, text});
        };
        window.desktop.choose_file_to_open = [this](const QString& caption, const QString& dir,
                                                    const QString& filter) {
            open_dialog_calls.append(caption + '|' + dir + '|' + filter);
            return file_to_choose;
        };
        window.desktop.ask_multi_line_text = [this](const QString& title, const QString& label) {
            text_prompts.append({title, label});
            return text_answer;
        };
        window.desktop.open_url = [this](const QUrl& url) {
            opened_urls.append(url);
            return open_url_succeeds;
        };
        window.desktop.mail_client_available = [this] { return mail_client; };
        window.desktop.ask_print_settings = [this](QPrinter& printer) {
            ++print_dialogs;
            if (!accept_print) return false;
            accept_print(printer);
            return true;
        };
        window.desktop.choose_file_to_save = [this](const QString& caption, const QString& path,
                                                    const QString& filter) {
            save_dialog_calls.append(caption + '|' + path + '|' + filter);
            return file_to_save;
        };
    }
};

// Each test gets its own configuration directory (set before any window exists, because the
// window reads the store while it is built) and its own folder for documents.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_home.isValid());
        ASSERT_TRUE(documents.isValid());
        saved_cwd = QDir::currentPath();
        qputenv("LOCALAPPDATA", config_home.path().toUtf8());
    }

    void TearDown() override { QDir::setCurrent(saved_cwd); }

    // A window with recording hooks, shown when a test needs real geometry and scrolling.
    std::unique_ptr<folvane::MainWindow> make_window(bool shown = false) {
        auto window = std::make_unique<folvane::MainWindow>();
        desktop.install(*window);
        if (shown) {
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        return window;
    }

    // A window that is shown and active, so window-wide shortcuts fire on key presses.
    std::unique_ptr<folvane::MainWindow> make_active_window() {
        auto window = make_window(true);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    QString write(const QString& name, const QByteArray& content) {
        const QString path = documents.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(content);
        return path;
    }

    // A page several screens long: headings far apart, each followed by many paragraphs.
    static QByteArray long_document(int sections = 6, int paragraphs_per_section = 2000) {
        QByteArray text;
        for (int s = 1; s <= sections; ++s) {
            text += "# Section " + QByteArray::number(s) + "\n\n";
            for (int p = 0; p < paragraphs_per_section; ++p)
                text += "Paragraph " + QByteArray::number(p) + " of section " +
                        QByteArray::number(s) + ".\n\n";
        }
        return text;
    }

    static QScrollBar* scroll_bar(const folvane::MainWindow& window) {
        return window.viewer->verticalScrollBar();
    }

    // The form the store keeps a path in.
    static std::string resolved(const QString& path) {
        const QFileInfo info(path);
        return (info.exists() ? info.canonicalFilePath() : info.absoluteFilePath()).toStdString();
    }

    QTemporaryDir config_home;
    QTemporaryDir documents;
    QString saved_cwd;
    RecordingDesktop desktop;
};

// How long a test waits for live reload to show a change on disk.
inline constexpr int RELOAD_TIMEOUT_MS = 3000;

// Following links, pressing the mouse's back and forward buttons, replacing the document on
// disk as an editor does, and reading what the page and the Contents show.
class NavigationTest : public WindowTest {
protected:
    static void follow(folvane::MainWindow& window, const QString& href) {
        emit window.viewer->anchorClicked(QUrl(href));
    }

    static void press_mouse_button(QWidget* widget, Qt::MouseButton button) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }

    static void replace_by_rename(const QString& path, const QByteArray& content,
                                  const QString& temporary) {
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        std::error_code error;
        std::filesystem::rename(folvane::path_from_utf8(temporary.toStdString()),
                                folvane::path_from_utf8(path.toStdString()), error);
        ASSERT_FALSE(error) << error.message();
    }

    static bool page_contains(const folvane::MainWindow& window, const QString& text) {
        return window.viewer->toPlainText().contains(text);
    }

    static QString selected_anchor(const folvane::MainWindow& window) {
        const QTreeWidgetItem* item = window.toc_tree->currentItem();
        return item != nullptr ? item->data(0, Qt::UserRole).toString() : QString();
    }

    static void select_contents_row(folvane::MainWindow& window, const QString& title) {
        for (QTreeWidgetItemIterator it(window.toc_tree); *it; ++it) {
            if ((*it)->text(0) == title) {
                window.toc_tree->setCurrentItem(*it);
                emit window.toc_tree->itemClicked(*it, 0);
                return;
            }
        }
        ADD_FAILURE() << "no Contents row " << title.toStdString();
    }
};

// Where the page's text column and paragraphs are.
class PageLookTest : public WindowTest {
protected:
    // The paragraph's text rectangle in viewport coordinates: where the column is.
    static QRectF block_rect(const folvane::MainWindow& window, const QString& text) {
        QTextDocument* document = window.viewer->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.text().trimmed() == text)
                return document->documentLayout()->blockBoundingRect(block);
        }
        ADD_FAILURE() << "no block " << text.toStdString();
        return {};
    }

    static int column_width(const folvane::MainWindow& window) {
        return static_cast<int>(
            std::lround(folvane::page_look::COLUMN_EMS * QFontInfo(window.viewer->font()).pixelSize()));
    }

    static QByteArray wide_paragraph() {
        QByteArray text = "Words";
        for (int i = 0; i < 300; ++i) text += " word";
        return text;
    }
};

// Test names from the `name` of a case row: letters and digits kept, everything else '_'.
template <class Row>
std::string case_name(const ::testing::TestParamInfo<Row>& param_info) {
    std::string name = param_info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Where the page holds an anchor named `name` (the walk QTextEdit itself makes), or -1.
inline int anchor_position(const QTextDocument& document, const QString& name) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.charFormat().anchorNames().contains(name)) return block.position();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(name))
                return it.fragment().position();
        }
    }
    return -1;
}

// Where a link with this exact href starts, or -1.
inline int link_position(const QTextDocument& document, const QString& href) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() == href) return it.fragment().position();
        }
    }
    return -1;
}

inline QRect rect_in_viewport(const folvane::MainWindow& window, int position) {
    QTextCursor cursor(window.viewer->document());
    cursor.setPosition(position);
    return window.viewer->cursorRect(cursor);
}

// The anchor's line is at the top of the viewport, or the page is scrolled to its end and the
// line is in view: what scrollToAnchor gives.
inline ::testing::AssertionResult anchor_scrolled_into_view(const folvane::MainWindow& window,
                                                            const QString& name) {
    const int position = anchor_position(*window.viewer->document(), name);
    if (position < 0) return ::testing::AssertionFailure() << "no anchor " << name.toStdString();
    const QRect rect = rect_in_viewport(window, position);
    const QScrollBar* bar = window.viewer->verticalScrollBar();
    const bool at_top = rect.top() >= 0 && rect.top() < 40;
    const bool in_view_at_end = bar->value() == bar->maximum() && rect.top() >= 0 &&
                                rect.bottom() <= window.viewer->viewport()->height();
    if (at_top || in_view_at_end) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name.toStdString() << " at y=" << rect.top()
                                         << ", scroll " << bar->value() << "/" << bar->maximum();
}

inline void click_link(folvane::MainWindow& window, const QString& href) {
    const int position = link_position(*window.viewer->document(), href);
    ASSERT_GE(position, 0) << "no link " << href.toStdString();
    QTextCursor cursor(window.viewer->document());
    cursor.setPosition(position);
    window.viewer->setTextCursor(cursor);
    window.viewer->ensureCursorVisible();
    const QRect rect = rect_in_viewport(window, position);
    QTest::mouseClick(window.viewer->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() + 2, rect.center().y()));
}

// The window's action whose shortcuts are the platform's bindings of `key`.
inline QAction* shortcut_action(const folvane::MainWindow& window, const QKeySequence& key) {
    for (QAction* action : window.actions())
        if (action->shortcuts().contains(key)) return action;
    return nullptr;
}

// The app bar's buttons, left to right.
inline QList<QToolButton*> app_bar_buttons(const folvane::MainWindow& window) {
    QList<QToolButton*> buttons;
    const QLayout* row = window.findChild<QWidget*>(QStringLiteral("appBar"))->layout();
    for (int i = 0; i < row->count(); ++i)
        if (auto* button = qobject_cast<QToolButton*>(row->itemAt(i)->widget())) buttons << button;
    return buttons;
}

// The window as it appears on screen, at one device pixel per logical pixel.
inline QImage screenshot(folvane::MainWindow& window) {
    QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

inline QColor pixel_at(const QImage& image, const QWidget& widget, QPoint point) {
    return image.pixelColor(widget.mapTo(widget.window(), point));
}

using folvane_tools::dark_palette;

}  // namespace window_test
