#include "koutsideimage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>

namespace KOutsideImage
{

namespace
{

// The header's size, or why the picture is refused; the reader stays at its start.
bool sizeOf(QImageReader& reader, QSize* size, QString* why)
{
    QString reason;
    const QSize s = reader.size();
    if (!reader.canRead() || !s.isValid()) {
        reason = QCoreApplication::translate("KOutsideImage", "not a picture");
    } else if (s.width() > kMaxSide || s.height() > kMaxSide) {
        reason =
            QCoreApplication::translate("KOutsideImage", "%1 x %2 pixels, more than %3 on a side")
                .arg(s.width())
                .arg(s.height())
                .arg(kMaxSide);
    } else {
        *size = s;
        return true;
    }
    if (why)
        *why = reason;
    return false;
}

} // namespace

bool check(QIODevice* device, QString* why)
{
    if (!device)
        return false;
    QImageReader reader(device);
    QSize size;
    return sizeOf(reader, &size, why);
}

bool checkData(const QByteArray& data, QString* why)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return check(&buffer, why);
}

QImage read(const QString& path, const QSize& shown, Qt::AspectRatioMode mode, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return QImage();
    }
    QImageReader reader(&file);
    QSize size;
    if (!sizeOf(reader, &size, why))
        return QImage();
    if (shown.isValid() && (size.width() > shown.width() || size.height() > shown.height()))
        reader.setScaledSize(size.scaled(shown, mode));
    const QImage image = reader.read();
    if (image.isNull() && why)
        *why = reader.errorString();
    return image;
}

} // namespace KOutsideImage
