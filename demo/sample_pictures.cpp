// Sample pictures: a few simple objects drawn on a 100 x 100 grid and scaled to any size.

#include <QPainter>
#include <QPainterPath>

#include "picture_writers.h"

namespace {

void drawWrench(QPainter& painter) {
    // The background is filled before the painter is moved and turned, or it would be turned too
    // and leave corners white.
    painter.fillRect(QRectF(0, 0, 100, 100), QColor(170, 210, 240));
    painter.translate(50, 50);
    painter.rotate(-45);
    painter.setPen(QPen(QColor(60, 60, 70), 2));
    painter.setBrush(QColor(150, 155, 165));
    QPainterPath handle;
    handle.addRoundedRect(QRectF(-8, -5, 52, 10), 4, 4);
    QPainterPath head;
    head.addEllipse(QPointF(-24, 0), 16, 16);
    QPainterPath jaw;
    jaw.addRect(QRectF(-44, -6, 22, 12));
    // Joining head and handle first gives one outline without a line between them. The jaw reaches
    // from x -44 to -22 and the head starts at -40, so the cut opens the head on its left.
    painter.drawPath(handle.united(head).subtracted(jaw));
}

void drawBox(QPainter& painter) {
    painter.fillRect(QRectF(0, 0, 100, 100), QColor(245, 235, 210));
    painter.setPen(QPen(QColor(90, 50, 20), 2));
    painter.setBrush(QColor(200, 140, 70));
    painter.drawRect(QRectF(18, 38, 46, 46));
    painter.setBrush(QColor(225, 170, 100));
    // The three faces meet at the corner 64, 38; moving one face means moving that point in the
    // others as well.
    painter.drawPolygon(QPolygonF({{18, 38}, {38, 18}, {84, 18}, {64, 38}}));
    painter.setBrush(QColor(160, 105, 50));
    painter.drawPolygon(QPolygonF({{64, 38}, {84, 18}, {84, 64}, {64, 84}}));
}

void drawApple(QPainter& painter) {
    painter.fillRect(QRectF(0, 0, 100, 100), QColor(200, 235, 190));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 30, 40));
    painter.drawEllipse(QRectF(22, 30, 56, 56));
    painter.setBrush(QColor(100, 60, 30));
    // The stem ends at y 34 and the fruit begins at 30, so the stem has to be painted over it.
    painter.drawRect(QRectF(48, 16, 4, 18));
    painter.setBrush(QColor(40, 150, 50));
    painter.drawEllipse(QRectF(53, 16, 20, 10));
}

void drawHouse(QPainter& painter) {
    painter.fillRect(QRectF(0, 0, 100, 100), QColor(255, 240, 150));
    painter.setPen(QPen(QColor(30, 30, 60), 2));
    painter.setBrush(QColor(60, 100, 200));
    painter.drawRect(QRectF(22, 48, 56, 40));
    painter.setBrush(QColor(200, 50, 40));
    // The roof reaches down to y 50 and the walls start at 48; drawn later, it hides their upper
    // edge.
    painter.drawPolygon(QPolygonF({{14, 50}, {50, 14}, {86, 50}}));
    painter.setBrush(QColor(240, 240, 240));
    painter.drawRect(QRectF(44, 64, 12, 24));
}

}  // namespace

QImage samplePicture(int width, int height, int variant) {
    if (width <= 0 || height <= 0) return {};
    // This format has no alpha, so the encoders take their opaque paths with these samples.
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both directions scale on their own: 200 x 50 stretches the grid by 2 and 0.5 instead of
    // keeping its shape.
    painter.scale(width / 100.0, height / 100.0);
    // The remainder of a negative number is negative in C++, so 4 is added: -1 becomes 3, the
    // house, and 5 becomes 1, the box.
    switch (((variant % 4) + 4) % 4) {
        case 0:
            drawWrench(painter);
            break;
        case 1:
            drawBox(painter);
            break;
        case 2:
            drawApple(painter);
            break;
        default:
            drawHouse(painter);
            break;
    }
    return image;
}
