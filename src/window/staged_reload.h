#pragma once

// A live reload of a large page, imported over several turns of the event loop into a
// document built apart while the page shown stays in use.

#include <QString>
#include <QTextDocument>
#include <memory>
#include <optional>

#include "page_import.h"
#include "renderer.h"

class QTextBrowser;

namespace folvane {

class StagedReload {
public:
    // Whether a reload of `result` goes in stages: a shorter page is imported at once and
    // shows the change on the next paint.
    static bool wanted(const renderer::RenderResult& result);

    // Takes the page out of `result`; nothing is imported before the first step.
    StagedReload(QTextBrowser& viewer, renderer::RenderResult result);

    // One turn's share of the import; true once the whole page is in.
    bool step();

    // The rendered document, its page moved out.
    renderer::RenderResult& result() { return _result; }
    // The page built, still the viewer's child; the caller shows it.
    QTextDocument* release_page() { return _page.release(); }

private:
    renderer::RenderResult _result;
    QString _html;  // moved into `_import` on the first step
    // The viewer's child until it is shown; deleted here if it never is.
    std::unique_ptr<QTextDocument> _page;
    std::optional<page_import::PartImport> _import;
};

}  // namespace folvane
