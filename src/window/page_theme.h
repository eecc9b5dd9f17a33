#pragma once

// The page and the window in GitHub's dark colours. The renderer writes one page, in the light
// colours; a dark page is that page re-coloured in place, so switching needs neither the file
// nor a new layout, and a printed copy gets its light colours back.

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QMenu;
class QPalette;
class QTextBrowser;
class QTextDocument;
class QTextFormat;
class QWidget;

namespace folvane::page_theme {

enum class Choice { follow_desktop, light, dark };

// As the store keeps it; anything unknown follows the desktop.
Choice choice_from(const std::string& stored);
std::string to_stored(Choice choice);

// GitHub's dark page.
inline const QColor DARK_PAGE{0x0d, 0x11, 0x17};
inline const QColor DARK_TEXT{0xf0, 0xf6, 0xfc};
inline const QColor DARK_BORDER{0x3d, 0x44, 0x4d};
inline const QColor DARK_CODE_BOX{0x15, 0x1b, 0x23};

// WCAG's least contrast for body text, which every dark text colour reaches on its ground.
inline constexpr double READABLE_CONTRAST = 4.5;

// Whether the desktop is dark: its window colour is darker than mid-grey or, on Windows, the
// system asks apps to be dark.
bool desktop_is_dark(const QPalette& palette);
bool is_dark(Choice choice, const QPalette& desktop_palette);

// The WCAG contrast ratio of two opaque colours, from 1 to 21.
double contrast(const QColor& a, const QColor& b);

// The dark counterpart of a light page colour: of text (in a code box, `in_code`, the
// highlighting's colours have their own), of a fill, or of a border. A colour without a
// counterpart of GitHub's is turned dark enough, or light enough, to stay readable.
QColor dark_text(const QColor& light, bool in_code);
QColor dark_fill(const QColor& light);
QColor dark_border(const QColor& light);

// Whether `format` gives its block a ground of its own (only code boxes' lines have one), in
// either colours.
bool has_ground(const QTextFormat& format);

// Re-colours `page` in place; its light colours are kept beside the dark ones, so either way
// round restores them exactly. Text, layout and scroll position stay.
void colour_page(QTextDocument& page, bool dark);

// Adds the "Page Theme" submenu to `menu`: Follow Desktop, Light and Dark, one of them
// checked (`current`); `chosen` is told of each pick.
QMenu* add_choice_menu(QMenu& menu, Choice current, std::function<void(Choice)> chosen);

// Follows the desktop (or the stored choice) for `window` and its `viewer`: the window's style
// sheet and the page's colours, re-coloured in place when the desktop switches while running.
class Follower : public QObject {
    Q_OBJECT
public:
    Follower(QWidget* window, QTextBrowser* viewer, Choice choice);

    // Call after each new page is shown: it comes from the renderer in the light colours.
    void page_shown();
    void set_choice(Choice choice);
    Choice choice() const { return _choice; }
    bool dark() const { return _dark; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _apply();

    QWidget* _window;
    QTextBrowser* _viewer;
    Choice _choice;
    bool _dark = false;
    bool _applying = false;
};

}  // namespace folvane::page_theme
