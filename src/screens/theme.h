#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The one palette the views draw with, and the font family of every text; QML reads it as the
// singleton `Theme`. Every value comes from the view models' tones, so a colour lives once.
class ThemePalette : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily MEMBER m_fontFamily CONSTANT)
    Q_PROPERTY(QColor ink MEMBER m_ink CONSTANT)
    Q_PROPERTY(QColor pageBackground MEMBER m_pageBackground CONSTANT)
    Q_PROPERTY(QColor primary MEMBER m_primary CONSTANT)
    Q_PROPERTY(QColor panelFill MEMBER m_panelFill CONSTANT)
    Q_PROPERTY(QColor panelEdge MEMBER m_panelEdge CONSTANT)
    Q_PROPERTY(QColor figure MEMBER m_figure CONSTANT)
    Q_PROPERTY(QColor bodyGrey MEMBER m_bodyGrey CONSTANT)
    Q_PROPERTY(QColor red MEMBER m_red CONSTANT)
    Q_PROPERTY(QColor accentFill MEMBER m_accentFill CONSTANT)
    Q_PROPERTY(QColor neutralFill MEMBER m_neutralFill CONSTANT)
    Q_PROPERTY(QColor cardFill MEMBER m_cardFill CONSTANT)
    Q_PROPERTY(QColor border MEMBER m_border CONSTANT)
    Q_PROPERTY(QColor separator MEMBER m_separator CONSTANT)
    Q_PROPERTY(QColor imageBackdrop MEMBER m_imageBackdrop CONSTANT)
    Q_PROPERTY(QColor logoBadgeFill MEMBER m_logoBadgeFill CONSTANT)
    Q_PROPERTY(QColor barrier MEMBER m_barrier CONSTANT)
public:
    explicit ThemePalette(QObject *parent = nullptr);

private:
    QString m_fontFamily;
    QColor m_ink;
    QColor m_pageBackground;
    QColor m_primary;
    QColor m_panelFill;
    QColor m_panelEdge;
    QColor m_figure;
    QColor m_bodyGrey;
    QColor m_red;
    QColor m_accentFill;
    QColor m_neutralFill;
    QColor m_cardFill;
    QColor m_border;
    QColor m_separator;
    QColor m_imageBackdrop;
    QColor m_logoBadgeFill;
    QColor m_barrier;
};
