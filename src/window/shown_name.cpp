#include "shown_name.h"

#include <QFontMetrics>

namespace folvane {
namespace {

bool is_directional_control(char16_t c) {
    return (c >= u'\u202A' && c <= u'\u202E') || (c >= u'\u2066' && c <= u'\u2069') ||
           c == u'\u200E' || c == u'\u200F' || c == u'\u061C';
}

// A line feed or other control in a name would break the line it is shown on, and could make
// a message seem to say more than it does.
bool is_control(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

QString shown_name(const QString& name) {
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            shown += c;
            shown += name.at(++i);
        } else if (c.isSurrogate()) {
            shown += QChar::ReplacementCharacter;  // a byte of a name that is not UTF-8
        } else if (is_directional_control(c.unicode()) || is_control(c.unicode())) {
            shown += QStringLiteral("<U+%1>").arg(
                QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        } else {
            shown += c;
        }
    }
    return shown;
}

QString shown_path_within(const QString& path, const QFontMetrics& metrics, int width) {
    return metrics.elidedText(shown_name(path), Qt::ElideMiddle, width);
}

}  // namespace folvane
