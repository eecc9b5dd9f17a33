/*
 * Turns a page written in light colours into a dark one, and back, by rewriting the brushes in the
 * document's own formats. colour_page walks the frames and then the blocks; each brush goes
 * through recolour, which asks dark_for for the counterpart and keeps the light brush in the same
 * format under a second property. That saved property is also the mark that a brush is dark now,
 * and going back to light simply restores it. Follower decides when this happens: it compares the
 * wanted state with _dark and acts only on a difference, so a newly shown page, which arrives
 * light, needs its own call to page_shown.
 */
#include "page_theme.h"

#include <QActionGroup>
#include <QApplication>
#include <QBrush>
#include <QEvent>
#include <QMenu>
#include <QPalette>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

#include "page_look.h"
#include "window_look.h"

namespace folvane::page_theme {
namespace {

// Both values are 0xRRGGBB with the top byte zero. look_up masks the alpha off before comparing,
// so a light value written with an alpha byte would never match.
struct Pair {
    QRgb light;
    QRgb dark;
};

// GitHub's dark counterparts of the light colours the page is written in.
constexpr std::array TEXT = {
    Pair{0x1f2328, 0xf0f6fc},  // text, headings
    Pair{0x59636e, 0x9198a1},  // muted: quotes, h6, footnotes, struck text
    Pair{0x0969da, 0x4493f8},  // links, the note alert's title
    Pair{0x1a7f37, 0x3fb950},  // tip
    Pair{0x8250df, 0xab7df8},  // important
    Pair{0x9a6700, 0xd29922},  // warning
    Pair{0xd1242f, 0xf85149},  // caution
};
// The highlighting's light theme mapped to GitHub's dark one, for text in a code box.
constexpr std::array CODE_TEXT = {
    Pair{0x1f2328, 0xf0f6fc},  // plain code
    Pair{0xcf222e, 0xff7b72},  // keywords
    Pair{0x953800, 0xffa657},  // types, variables
    Pair{0x0a3069, 0xa5d6ff},  // strings
    Pair{0x0550ae, 0x79c0ff},  // numbers, constants
    Pair{0x8250df, 0xd2a8ff},  // functions, prompts
    Pair{0x116329, 0x7ee787},  // selectors, keys, added files
    Pair{0x82071e, 0xffdcd7},  // removed files
    Pair{0x6e7781, 0x9198a1},  // comments
    Pair{0x59636e, 0x9198a1},
};
constexpr std::array FILL = {
    Pair{0xffffff, 0x0d1117},  // page
    Pair{0xf6f8fa, 0x151b23},  // code boxes, table headers
    Pair{0xeff1f3, 0x1f232a},  // inline code, keys: GitHub's #656c7633 over the page
    Pair{0xd1d9e0, 0x3d444d},  // rules, drawn as fills
    Pair{0xeaeef2, 0x262c36},
};
// The role decides the table because one light colour can have several counterparts: 0x0969da
// becomes 0x1f6feb as a border but 0x4493f8 as text.
constexpr std::array BORDER = {
    Pair{0xd1d9e0, 0x3d444d},  // tables, quotes
    Pair{0x0969da, 0x1f6feb},  // alerts
    Pair{0x1a7f37, 0x238636}, Pair{0x8250df, 0x8957e5},
    Pair{0x9a6700, 0x9e6a03}, Pair{0xd1242f, 0xda3633},
};

template <std::size_t N>
std::optional<QColor> look_up(const std::array<Pair, N>& table, const QColor& light) {
    // rgb() sets the top byte to 0xff, which no table entry has, so it is cleared before the
    // comparison.
    const QRgb rgb = light.rgb() & 0xffffff;
    for (const Pair& pair : table) {
        if (pair.light == rgb) {
            QColor dark = QColor::fromRgb(pair.dark);
            // fromRgb gives an opaque colour, so the transparency of the light one is carried over
            // here.
            dark.setAlpha(light.alpha());
            return dark;
        }
    }
    return std::nullopt;
}

// Keeps hue, saturation and alpha and mirrors the lightness, so 0.9 becomes 0.1. The result is
// converted back to RGB because QColor's comparison also looks at the colour model: the test
// against white in dark_text would never hold for an HSL colour.
QColor inverted_lightness(const QColor& colour) {
    const QColor hsl = colour.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), 1.0f - hsl.lightnessF(),
                            colour.alphaF())
        .toRgb();
}

// WCAG's relative luminance, 0 for black to 1 for white: each channel is made linear first, then
// weighted by how bright the eye sees it. Alpha plays no part.
double luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// ---- the page's formats ------------------------------------------------------------------

enum class Role { text, code_text, fill, border };

// Where a format keeps the light colour of `property` while the page is dark.
int saved_property(int property) {
    // The offset is the same for every property, so two properties of one format never share a
    // slot. A format can hold a saved text colour and a saved background side by side.
    return QTextFormat::UserProperty + 0x4600 + property;
}

QColor dark_for(Role role, const QColor& light) {
    switch (role) {
        case Role::text:
            return dark_text(light, false);
        case Role::code_text:
            return dark_text(light, true);
        case Role::fill:
            return dark_fill(light);
        case Role::border:
            return dark_border(light);
    }
    return light;
}

// True when `format` changed.
bool recolour(QTextFormat& format, int property, Role role, bool dark) {
    const int saved = saved_property(property);
    if (!dark) {
        // Without a saved brush this property was never darkened, so there is nothing to restore.
        if (!format.hasProperty(saved)) return false;
        format.setProperty(property, format.property(saved));
        format.clearProperty(saved);
        return true;
    }
    const bool was_dark = format.hasProperty(saved);
    if (!was_dark && !format.hasProperty(property)) return false;
    // A brush that is dark already is worked out again from its saved light colour, not from the
    // dark one. Darkening a page twice therefore gives the same colours as darkening it once.
    const QBrush light = format.brushProperty(was_dark ? saved : property);
    // Gradients, textures and empty brushes have no single colour to map. They stay as they are
    // and get no saved property, so the way back skips them too.
    if (light.style() != Qt::SolidPattern) return false;
    QBrush brush = light;
    brush.setColor(dark_for(role, light.color()));
    if (!was_dark) format.setProperty(saved, light);
    format.setProperty(property, brush);
    return true;
}

constexpr std::array CELL_BORDERS = {
    QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellRightBorderBrush,
    QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellBottomBorderBrush};

// Recolours the frames below the given one, not that frame itself, so the root frame's own format
// is left alone. Tables are frames as well, and the recursion reaches those nested in cells.
void colour_frames(QTextFrame& frame, bool dark) {
    for (QTextFrame* child : frame.childFrames()) {
        QTextFrameFormat format = child->frameFormat();
        bool changed = recolour(format, QTextFormat::FrameBorderBrush, Role::border, dark);
        changed |= recolour(format, QTextFormat::BackgroundBrush, Role::fill, dark);
        if (changed) child->setFrameFormat(format);
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            for (int row = 0; row < table->rows(); ++row) {
                for (int column = 0; column < table->columns(); ++column) {
                    QTextTableCell cell = table->cellAt(row, column);
                    // cellAt returns a spanning cell for every grid position it covers; only its
                    // top left position counts. A cell at column 0 that spans two columns is
                    // handled at column 0 and skipped at column 1.
                    if (cell.row() != row || cell.column() != column) continue;  // spanned
                    QTextCharFormat cell_format = cell.format();
                    bool cell_changed =
                        recolour(cell_format, QTextFormat::BackgroundBrush, Role::fill, dark);
                    for (const auto border : CELL_BORDERS)
                        cell_changed |= recolour(cell_format, border, Role::border, dark);
                    if (cell_changed) cell.setFormat(cell_format);
                }
            }
        }
        colour_frames(*child, dark);
    }
}

void colour_blocks(QTextDocument& page, bool dark) {
    // The range is kept as document positions, which stay valid while the changes are applied
    // because recolouring neither adds nor removes characters.
    struct Change {
        int start;
        int end;
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat block_format = block.blockFormat();
        // Rules have a ground too, but hold no text.
        const bool in_code = has_ground(block_format);
        // Setting a block's format leaves the blocks and their fragments in place, so this can be
        // done during the walk, unlike the text formats below.
        if (recolour(block_format, QTextFormat::BackgroundBrush, Role::fill, dark))
            QTextCursor(block).setBlockFormat(block_format);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            bool changed = recolour(format, QTextFormat::ForegroundBrush,
                                    in_code ? Role::code_text : Role::text, dark);
            changed |= recolour(format, QTextFormat::BackgroundBrush, Role::fill, dark);
            if (changed)
                changes.push_back(
                    {fragment.position(), fragment.position() + fragment.length(), format});
        }
    }
    // Applied after the walk: changing a fragment's format may merge it with its neighbours.
    QTextCursor cursor(&page);
    for (const Change& change : changes) {
        // The first call moves anchor and position together, the second stretches the selection to
        // the end. setCharFormat then replaces the whole format; merging instead would leave the
        // saved property in place after a return to light.
        cursor.setPosition(change.start);
        cursor.setPosition(change.end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

}  // namespace

// The match is exact, so "Dark" or an empty string also ends up following the desktop.
Choice choice_from(const std::string& stored) {
    if (stored == "light") return Choice::light;
    if (stored == "dark") return Choice::dark;
    return Choice::follow_desktop;
}

// Must stay the inverse of choice_from: a word changed here has to change there too, or the stored
// choice is read back as follow_desktop.
std::string to_stored(Choice choice) {
    switch (choice) {
        case Choice::light:
            return "light";
        case Choice::dark:
            return "dark";
        case Choice::follow_desktop:
            break;
    }
    return "follow_desktop";
}

QMenu* add_choice_menu(QMenu& menu, Choice current, std::function<void(Choice)> chosen) {
    QMenu* choices = menu.addMenu(QStringLiteral("Page Theme"));
    // An action group is exclusive by default, so checking one entry unchecks the others.
    auto* group = new QActionGroup(choices);
    const std::pair<Choice, QString> entries[] = {
        {Choice::follow_desktop, QStringLiteral("Follow Desktop")},
        {Choice::light, QStringLiteral("Light")},
        {Choice::dark, QStringLiteral("Dark")},
    };
    for (const auto& [choice, text] : entries) {
        QAction* action = choices->addAction(text);
        action->setCheckable(true);
        action->setChecked(choice == current);
        group->addAction(action);
        // triggered fires on a pick, not on setChecked above, so building the menu calls nothing.
        // Picking the entry that is already checked does call `chosen` again. The capture is
        // spelled out because C++17 doesn't let a lambda capture a structured binding by its name.
        QObject::connect(action, &QAction::triggered, choices,
                         [chosen, choice = choice] { chosen(choice); });
    }
    return choices;
}

bool desktop_is_dark(const QPalette& palette) {
#ifdef Q_OS_WIN
    // Qt 6.4 has no colour-scheme API; the palette it builds on Windows stays light when
    // only the apps' setting is dark.
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                       "Themes\\Personalize"),
        QSettings::NativeFormat);
    // A missing value counts as 1, light, and leaves the decision to the palette below.
    if (personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0) return true;
#endif
    // Lightness runs from 0 to 255: a window of 0x202020 has 32 and is dark, one of 0xf0f0f0 has
    // 240 and is light.
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

bool is_dark(Choice choice, const QPalette& desktop_palette) {
    switch (choice) {
        case Choice::light:
            return false;
        case Choice::dark:
            return true;
        case Choice::follow_desktop:
            break;
    }
    return desktop_is_dark(desktop_palette);
}

// The order of the arguments doesn't matter. White on black gives (1 + 0.05) / (0 + 0.05) = 21,
// two equal colours give 1.
double contrast(const QColor& a, const QColor& b) {
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Tries the table first, then keeps a colour that is readable on the dark ground already, and only
// then inverts it. The grey 0x777777 has a contrast of about 4.2 on the page, short of 4.5, so it
// becomes 0x888888 with about 5.3. The loop adds 0.05 of lightness at a time and ends at white at
// the latest.
QColor dark_text(const QColor& light, bool in_code) {
    if (const auto dark = in_code ? look_up(CODE_TEXT, light) : look_up(TEXT, light)) return *dark;
    const QColor ground = in_code ? DARK_CODE_BOX : DARK_PAGE;
    if (contrast(light, ground) >= READABLE_CONTRAST) return light;
    QColor colour = inverted_lightness(light);
    // Dark greys invert to greys that can still be too dim; lighten until readable.
    while (contrast(colour, ground) < READABLE_CONTRAST && colour != QColor(Qt::white))
        colour = QColor::fromHslF(colour.hslHueF(), colour.hslSaturationF(),
                                  std::min(1.0f, colour.lightnessF() + 0.05f), colour.alphaF())
                     .toRgb();
    return colour;
}

// Outside the table only light fills are turned: 0xeeeeee becomes 0x111111, while a fill of
// lightness 0.5 or less is dark enough to stay.
QColor dark_fill(const QColor& light) {
    if (const auto dark = look_up(FILL, light)) return *dark;
    return light.lightnessF() > 0.5 ? inverted_lightness(light) : light;
}

QColor dark_border(const QColor& light) {
    if (const auto dark = look_up(BORDER, light)) return *dark;
    return light.lightnessF() > 0.5 ? inverted_lightness(light) : light;
}

bool has_ground(const QTextFormat& format) {
    return format.hasProperty(QTextFormat::BackgroundBrush) ||
           format.hasProperty(saved_property(QTextFormat::BackgroundBrush));
}

void colour_page(QTextDocument& page, bool dark) {
    // Re-colouring is no edit a reader could undo.
    const bool undo = page.isUndoRedoEnabled();
    // Switching undo off also empties the undo stack, so earlier steps don't survive a
    // recolouring.
    page.setUndoRedoEnabled(false);
    QTextCursor batch(&page);
    // Groups the many format changes into one edit, so the document reports and lays out once at
    // the end instead of after each change. The block has to be closed before undo is switched
    // back on.
    batch.beginEditBlock();
    colour_frames(*page.rootFrame(), dark);
    colour_blocks(page, dark);
    batch.endEditBlock();
    page.setUndoRedoEnabled(undo);
}

// The window owns this object, so the filter goes away with it. _dark starts as false, so when
// light is wanted the first _apply changes nothing.
Follower::Follower(QWidget* window, QTextBrowser* viewer, Choice choice)
    : QObject(window), _window(window), _viewer(viewer), _choice(choice) {
    window->installEventFilter(this);
    _apply();
}

// _apply can't do this: with _dark already true it would return before touching the new document.
void Follower::page_shown() {
    if (_dark) colour_page(*_viewer->document(), true);
}

void Follower::set_choice(Choice choice) {
    // Kept even when the colours don't change. Going from dark to follow_desktop on a dark desktop
    // recolours nothing, but the next desktop switch now counts.
    _choice = choice;
    _apply();
}

bool Follower::eventFilter(QObject* watched, QEvent* event) {
    // Which of these a desktop switch sends depends on the platform and on how the palette
    // came; the style sheet's own palette changes find the choice unchanged.
    if (watched == _window &&
        (event->type() == QEvent::ApplicationPaletteChange ||
         event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange))
        _apply();
    // The events are only observed, so the window still handles them itself.
    return QObject::eventFilter(watched, event);
}

void Follower::_apply() {
    // Applying the window's look can send palette events to the window, which come back here
    // through eventFilter while the page is still being recoloured.
    if (_applying) return;
    // Asks the application's palette because the window's own may carry the colours applied below.
    const bool dark = is_dark(_choice, QApplication::palette());
    if (dark == _dark) return;
    _applying = true;
    _dark = dark;
    // The viewer's ground and text colour come with the window's.
    window_look::apply(*_window, dark);

    // Only colours change: every line keeps its place, and so does the reading position.
    colour_page(*_viewer->document(), dark);
    _viewer->viewport()->update();
    _applying = false;
}

}  // namespace folvane::page_theme
