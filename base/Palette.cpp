/*
 * Expands "@name" marks in a style sheet into rgb() values from a fixed table, copying the text
 * between the marks unchanged.
 */
#include "base/Palette.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Light text on dark ground: text on every ground here keeps a contrast above 4.5 : 1.
const QHash<QString, QString> &colours()
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("ground"), QStringLiteral("rgb(30, 30, 30)")},
        {QStringLiteral("panel"), QStringLiteral("rgb(45, 45, 45)")},
        {QStringLiteral("button"), QStringLiteral("rgb(70, 70, 70)")},
        {QStringLiteral("buttonDisabled"), QStringLiteral("rgb(83, 83, 83)")},
        {QStringLiteral("hover"), QStringLiteral("rgb(90, 90, 90)")},
        {QStringLiteral("border"), QStringLiteral("rgb(100, 100, 100)")},
        {QStringLiteral("handle"), QStringLiteral("rgb(130, 130, 130)")},
        {QStringLiteral("textOnDisabledButton"), QStringLiteral("rgb(150, 150, 150)")},
        {QStringLiteral("textDisabled"), QStringLiteral("rgb(185, 185, 185)")},
        {QStringLiteral("text"), QStringLiteral("rgb(235, 235, 235)")},
        {QStringLiteral("textDark"), QStringLiteral("rgb(30, 30, 30)")},
        {QStringLiteral("buttonBright"), QStringLiteral("rgb(255, 253, 255)")},
        {QStringLiteral("selection"), QStringLiteral("rgb(116, 48, 241)")},
        {QStringLiteral("textOnSelection"), QStringLiteral("rgb(255, 255, 255)")},
    };
    return named;
}

} // namespace

QString Palette::styleSheet(const char *sheet)
{
    // Takes the longest run of letters, so "@textDark" is looked up whole and not as "@text" with
    // a tail. Names in the table must therefore be letters only.
    static const QRegularExpression name(QStringLiteral("@([A-Za-z]+)"));
    const QString text = QString::fromLatin1(sheet);
    QString result;
    // Index in `text` just past the last mark replaced; what lies before it is already in the
    // result.
    qsizetype copied = 0;
    for (QRegularExpressionMatchIterator it = name.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto colour = colours().constFind(match.captured(1));
        // Names are case-sensitive, and each one a sheet uses must be in the table.
        Q_ASSERT(colour != colours().constEnd());
        // In "QMenu { color: @text; }" the mark spans 15 to 20: the first 15 characters are
        // copied, then the colour, and the tail from 20 after the loop.
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += *colour;
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}
