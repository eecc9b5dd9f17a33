#pragma once

#include <QString>
#include <QTextDocument>
#include <QWidget>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTextBrowser;

// Declared outside namespace folvane on purpose: Qt style sheets select a widget by its
// meta-object class name, and for a class in a namespace that name is "folvane::FindBar",
// which the window's `FindBar { ... }` rule would never match.
class FindBar : public QWidget {
    Q_OBJECT
public:
    // `viewer` is searched, never owned; it must outlive the bar (both belong to the window).
    FindBar(QTextBrowser* viewer, QWidget* parent);

    QLineEdit* input;
    QCheckBox* match_case;
    QLabel* status;

public slots:
    void open_bar();
    void close_bar();
    void find_next();
    void find_previous();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextDocument::FindFlags _flags(bool backward) const;
    void _find(bool backward);
    void _clear_selection();
    void _on_text_changed(const QString& text);

    QTextBrowser* _viewer;
};

namespace folvane {
using ::FindBar;
}  // namespace folvane
