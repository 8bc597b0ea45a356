#pragma once

#include <QByteArray>
#include <QImage>

// Writes pictures in every format the program shows, without any outside files: Qt's writers
// where Qt has one, our own small encoders for GIF and TGA, and OpenJPEG for JPEG 2000.
enum class PictureFormat { Png, Jpeg, Gif, Bmp, Ico, Tga, Tiff, Jpeg2000 };

// The encoded bytes of the image in the given format; empty when encoding failed.
QByteArray encodePicture(const QImage& image, PictureFormat format);

// A small, recognisable sample picture (a coloured object on a background) of the given size.
QImage samplePicture(int width, int height, int variant);
