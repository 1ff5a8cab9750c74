// Parts of the report tests' layouts and the fuzz seed generator's:
// printables placed on bands, pictures as the bytes of an image file.
#pragma once

#include "report/RepReport.h"

#include <QBuffer>
#include <QImage>
#include <memory>

namespace zorbel::test {

// A new printable of kind T on band at left, top, width x height (0.1 mm).
template <class T> T &Place(TRepCustomBand &band, double left, double top, double width, double height)
{
    auto p = std::make_unique<T>();
    p->Size.Values[TRepPrintableSize::iLeft] = left;
    p->Size.Values[TRepPrintableSize::iTop] = top;
    p->Size.Values[TRepPrintableSize::iWidth] = width;
    p->Size.Values[TRepPrintableSize::iHeight] = height;
    return band.Add(std::move(p));
}

// The image as a file of format ("PNG", "JPEG", ...) holds it.
inline QByteArray Encoded(const QImage &img, const char *format, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format, quality);
    return bytes;
}

} // namespace zorbel::test
