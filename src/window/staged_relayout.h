#pragma once

// A new width or text size makes Qt lay the page out again from its top, and the view then
// needs everything above the reader's place laid out before it can paint: on a large page,
// seconds in one turn of the event loop. The reader's place is kept as a position in the text;
// where laying out down to it is costly, the view is held as a picture and the page laid out
// down to the place over several turns. Either way the place's line ends at the top again.
// A new page of the same document swapped in far down (a live reload) is shown the same way,
// at the reader's pixel offset.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <optional>

class QEvent;
class QTextBrowser;
class QTextDocument;
class QTimer;

namespace folvane {

class HeldView;

class StagedRelayout final : public QObject {
public:
    // A place this far into the page (in characters) or further is laid out in stages: nearer
    // the top, Qt lays out what lies above it within a few tens of milliseconds.
    static constexpr int STAGED_MIN_CHARS = 256 * 1024;
    // How long one turn lays out for.
    static constexpr int STEP_MS = 50;

    // The one of `viewer`, made on first use: two would hold the view apart.
    static StagedRelayout& of(QTextBrowser& viewer);

    // Call as the viewport's width or the page's text size changes, before Qt lays the page out
    // again. Where the place lies near the page's top Qt does it at once, and the place is
    // shown again within the same turn.
    void before_rewrap();

    // Call right before the viewer is given a new page of the same document. Where the
    // reader's place lies far into the page (or a relayout is under way), the view is held as it
    // is and true returned: then call show_new_page_at once the new page is in.
    bool hold_for_new_page();
    // Lays the new page out down to pixel offset `y` over several turns, then shows it there,
    // as far as the page reaches. A relayout that was under way goes on to its own place.
    void show_new_page_at(double y);

    // Whether the page is being laid out down to the reader's place.
    bool busy() const;
    // Ends a relayout under way where the view stands, as a new document replaces the page.
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit StagedRelayout(QTextBrowser& viewer);

    void _hold_at_top();
    // Laid out from the top again.
    void _restart();
    // Whether the page is laid out far enough for the place to be shown.
    bool _reached() const;
    void _step();
    // Ends a staged relayout; `restore` shows the place again, else the view stays where the
    // reader went meanwhile.
    void _finish(bool restore);
    // The place's line at the top again, as far into it as before, on the page it was taken on.
    void _show_place();

    QTextBrowser& _viewer;
    const QObject* _viewport;  // compared by address, as the viewer may be being torn down
    HeldView* _held;           // the viewer's child
    QTimer* _steps;            // ours
    QPointer<QTextDocument> _page;
    int _page_length = 0;
    int _place = 0;                  // the first position on the line at the view's top
    double _into_line = 0;           // how far the view's top lay below that line's top
    std::optional<double> _offset;   // a new page's place, in pixels, instead of `_place`
    int _laid_out_to = 0;            // where this relayout has laid the page out to
    double _laid_out_bottom = 0;     // and how far down that reaches, in pixels
    QMetaObject::Connection _moved;  // the reader scrolling elsewhere meanwhile
    bool _restore_posted = false;    // an immediate rewrap's place, shown once Qt is done
};

}  // namespace folvane
