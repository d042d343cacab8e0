#include "screens/qmlvalues.h"

namespace qmlvalues {

QString str(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString color(viewmodel::Argb argb)
{
    return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

QVariantMap text(std::string_view content, const viewmodel::TextStyle &style)
{
    return {{QStringLiteral("text"), str(content)},
            {QStringLiteral("size"), style.size.value_or(viewmodel::kUnsizedBase)},
            {QStringLiteral("weight"), style.weight},
            {QStringLiteral("color"), color(style.color)},
            {QStringLiteral("letterSpacing"), style.letterSpacing.value_or(0)},
            {QStringLiteral("lineHeight"), style.height.value_or(0)},
            {QStringLiteral("tabular"), style.tabular}};
}

QVariantMap text(const viewmodel::StyledText &styled)
{
    QVariantMap map = text(styled.text, styled.style);
    map.insert(QStringLiteral("roleKey"), str(styled.roleKey));
    return map;
}

} // namespace qmlvalues
