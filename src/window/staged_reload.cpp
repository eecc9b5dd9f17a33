#include "staged_reload.h"

#include <QTextBrowser>
#include <string>
#include <utility>

#include "page_look.h"
#include "qstring_utf8.h"

namespace folvane {
namespace {

// A page longer than this, in UTF-16 code units, is imported over several turns: Qt imports
// about a megabyte of the renderer's page in a tenth of a second, so a shorter one goes at
// once.
constexpr qsizetype STAGED_PAGE_CHARS = 2 * page_import::PART_CHARS;

// How long one turn of the event loop imports parts for, so input and painting go on.
constexpr qint64 STEP_BUDGET_MS = 150;

}  // namespace

bool StagedReload::wanted(const renderer::RenderResult& result) {
    return static_cast<qsizetype>(result.html.size()) > STAGED_PAGE_CHARS;
}

StagedReload::StagedReload(QTextBrowser& viewer, renderer::RenderResult result)
    : _result(std::move(result)),
      _html(from_utf8(_result.html)),
      _page(page_look::new_page(viewer)) {
    std::string().swap(_result.html);
}

bool StagedReload::step() {
    if (!_import) {
        // Finding the cuts is a pass over the whole page: a turn apart from the render's.
        // Small parts from the first on, so no turn imports a long first part.
        _import.emplace(*_page, std::exchange(_html, QString()), page_import::PART_CHARS,
                        page_import::PART_CHARS);
    }
    return _import->step(STEP_BUDGET_MS);
}

}  // namespace folvane
