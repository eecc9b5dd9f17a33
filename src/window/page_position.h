#pragma once

class QString;
class QTextBlock;
class QTextBrowser;
class QTextDocument;

namespace folvane {

// The first page position on the line at height `y` of `viewer`'s viewport. A single hit test
// isn't enough: in the page's margin beside a table (or right of a narrow one) Qt's hit test
// answers with the end of the page, so the line is probed across its width until an answer lies
// on it (the earliest answer when none does).
int first_position_on_line(const QTextBrowser& viewer, int y);

// The same where an answer lies on the line; where none does, the earliest answer below it
// rather than the earliest of all: the end of a range of lines. Left of a table Qt answers with
// the table's start, which would cut such a range short of the table's rows above `y`.
int position_not_before_line(const QTextBrowser& viewer, int y);

// How many blocks from the page's top Qt has laid out, laying out nothing: it lays a page out
// from the top, and drops every block's lines when the width or text size changes.
int blocks_laid_out(const QTextDocument& page);

// Has Qt lay `page` out from the top down to `y` at least, as a paint there would, rather than
// all of it at once; returns how far down the laid-out part reaches.
double lay_out_down_to(const QTextDocument& page, double y);

// Whether the block, or a fragment of it, is an anchor named `name`.
bool block_has_anchor(const QTextBlock& block, const QString& name);
// The same walk QTextEdit::scrollToAnchor makes; that function scrolls to the top when the
// name is missing, so a link is only followed once its target is known to exist.
bool has_anchor(const QTextDocument& page, const QString& name);

}  // namespace folvane
