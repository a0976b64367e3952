#pragma once
// Pictures from outside (the user's picture, fetched from the sign-in service). A few
// hundred kilobytes of PNG can declare 20 000 x 20 000 pixels, 1.6 GB once decoded, and
// a decoder scales only after it decoded the whole. So the size in the file's header is
// read first and pictures larger than any real one are refused; the rest are decoded
// at the size they are shown, never larger than themselves.

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace KOutsideImage
{

// Pixels on a side; a user's picture is a few hundred.
constexpr int kMaxSide = 4096;

// Whether the data is a picture Qt reads, of at most kMaxSide on each side; when not,
// why (for a message).
bool check(QIODevice* device, QString* why = nullptr);
bool checkData(const QByteArray& data, QString* why = nullptr);

// The picture in the file at the size shown (fitted by mode); null when the file is no
// picture, or one refused by check().
QImage read(const QString& path, const QSize& shown, Qt::AspectRatioMode mode = Qt::KeepAspectRatio,
            QString* why = nullptr);

} // namespace KOutsideImage
