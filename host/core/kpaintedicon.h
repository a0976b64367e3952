#pragma once
// An icon drawn by a function at whatever size and screen scale it is shown, so it is
// as sharp at scale 2 as at 1 and takes the palette of the moment it is drawn.

#include <QIcon>
#include <functional>

class QPainter;
class QRectF;

using KIconPainter = std::function<void(QPainter* painter, const QRectF& box, QIcon::Mode mode)>;

// box: the square the icon fills, centred in the rectangle it is drawn into.
QIcon paintedIcon(KIconPainter paint);
