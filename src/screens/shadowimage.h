#pragma once

#include "viewmodel/textstyle.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

#include <vector>

// How a card's shadow is drawn: an image (id under image://shadow/) laid `margin` around the
// card and moved by the shadow's offset, stretched as a nine-patch with `border` on each side.
struct ShadowPatch
{
    QString id;
    int margin = 0;
    int border = 0;
    double offsetX = 0;
    double offsetY = 0;
};

// Gaussian sigma of a blur radius, as box shadows define it.
double blurSigma(double blurRadius);

// The normalised Gaussian taps of `sigma`, three sigmas on each side of the middle one; one tap
// of 1 for no blur.
std::vector<float> gaussianKernel(double sigma);

// Blurs a coverage mask of `width` by `height` (0..1 a pixel, row by row) in place with a
// Gaussian of `sigma`, three sigmas wide on each side, the pixels beyond the edges taken as zero.
void blurCoverage(std::vector<float> &mask, int width, int height, double sigma);

// A nine-patch for cards large enough for one (both sides at least twice the corner plus the
// blur's reach), otherwise an image of exactly this card's size.
ShadowPatch shadowPatch(bool elevated, double radius, double width, double height);

// The shadow of a card of `cardSize` (the nine-patch's core when drawn for one): the rounded
// rectangle in the shadow colour, blurred, on a transparent image `margin` larger on each side.
QImage renderShadow(const viewmodel::CardShadow &shadow, double radius, QSize cardSize);

// Serves image://shadow/<plain|raised>/<radius>[/<w>x<h>], baking each image once.
class ShadowImageProvider : public QQuickImageProvider
{
public:
    ShadowImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    QMutex m_mutex;
    QHash<QString, QImage> m_cache;
};
