#pragma once

// Helpers for the tests of the page rewrites: the body of a rendered page, and
// the page as Qt's rich-text engine imports it.

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "renderer.h"

namespace folvane::test {

inline std::string body_of(const std::string& page) {
    constexpr std::string_view OPEN = "<body>\n";
    constexpr std::string_view CLOSE = "\n</body>";
    const auto start = page.find(OPEN);
    const auto end = page.rfind(CLOSE);
    if (start == std::string::npos || end == std::string::npos) return "<no page wrapper>";
    return page.substr(start + OPEN.size(), end - start - OPEN.size());
}

inline std::string render_body(std::string_view markdown) {
    return body_of(renderer::render_markdown(markdown).html);
}

// The page with the shipped stylesheet, as the viewer would show it.
inline std::unique_ptr<QTextDocument> page_document(std::string_view markdown) {
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(QString::fromStdString(renderer::render_markdown(markdown).html));
    return document;
}

// The first block whose text contains `text`.
inline QTextBlock block_containing(const QTextDocument& document, const QString& text) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().contains(text)) return block;
    }
    return {};
}

// The tables of the page's top-level frame, in order.
inline std::vector<QTextTable*> top_level_tables(const QTextDocument& document) {
    std::vector<QTextTable*> tables;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) tables.push_back(table);
    }
    return tables;
}

}  // namespace folvane::test
