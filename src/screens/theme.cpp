/*
 * Fills the palette once, at construction, from the view models' tones and a few literal colours.
 * The properties are CONSTANT and have no change signal, so QML bindings would not notice a later
 * change.
 */
#include "screens/theme.h"

#include "screens/fonts.h"
#include "viewmodel/dialogtexts.h"
#include "viewmodel/textstyle.h"


using namespace viewmodel;

namespace {

// fromRgba() keeps the alpha byte, which QColor's plain QRgb constructor ignores; 0x8A000000 would
// otherwise become opaque black.
QColor argb(Argb value)
{
    return QColor::fromRgba(value);
}

} // namespace

ThemePalette::ThemePalette(QObject *parent)
    : QObject(parent),
      m_fontFamily(QString::fromLatin1(kAppFontFamily)),
      m_ink(argb(tone::dark)),
      m_pageBackground(argb(tone::pageBackground)),
      m_primary(argb(tone::accentBar)),
      m_panelFill(argb(tone::panelFill)),
      m_panelEdge(argb(tone::panelEdge)),
      m_figure(argb(tone::figure)),
      m_bodyGrey(argb(dialogtone::bodyGrey)),
      m_red(argb(tone::red)),
      m_accentFill(argb(tone::accentFill)),
      m_neutralFill(argb(tone::neutralFill)),
      m_cardFill(argb(card::fill)),
      m_border(argb(card::border)),
      m_separator(argb(0xFFEDEAE3)),
      m_imageBackdrop(argb(0xFFE0E0E0)),
      m_logoBadgeFill(argb(0xEBFFFFFF)),
      m_barrier(argb(0x8A000000))
{
}
