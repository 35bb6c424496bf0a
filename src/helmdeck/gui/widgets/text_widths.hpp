#pragma once
// Widths given in characters, as text entries and labels are sized: n times
// the width of the digit zero in the widget's font, plus room for the
// widget's frame.

#include <QFont>
#include <QFontMetrics>

namespace helmdeck {

inline int text_columns_width(const QFont& font, int columns) {
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * columns + 12;
}

}  // namespace helmdeck

namespace helmdeck {

// The width of a fixed-size button: the designed width, or wider when the
// caption (in a longer translation) would not fit.
inline int caption_fit_width(const QFont& font, const QString& caption, int designed) {
    const int needed = QFontMetrics(font).horizontalAdvance(caption) + 24;
    return needed > designed ? needed : designed;
}

// A text whose long paths may wrap after each separator (a zero-width space
// follows every slash and backslash), so that a deep folder in a wrapped
// label never runs past its window; without_wrap_points gives the text back.
inline QString with_path_wrap_points(QString text) {
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\u200b"));
    return text;
}
inline QString without_wrap_points(QString text) { return text.remove(QChar(0x200b)); }

}  // namespace helmdeck
