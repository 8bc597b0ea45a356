/*
 * Converts a picture once, when it is set, and paints it at natural or fitted size, keeping the
 * scaled copy for later paints.
 */
#include "dialogs/picture_view.h"

#include <QPaintEvent>
#include <QPainter>

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::setPicture(const QImage& picture) {
    // Premultiplied pixels are drawn without a conversion on every paint.
    picture_ = picture.hasAlphaChannel()
                   ? picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   : picture.convertToFormat(QImage::Format_RGB32);
    // The scaled copy is checked by size alone, so a new picture that fits to the same size would
    // otherwise show the old pixels.
    scaled_ = QImage();
    update();
}

void PictureView::setFit(bool fit) {
    if (fit_ == fit) return;
    fit_ = fit;
    update();
}

QSize PictureView::shownSize() const {
    if (picture_.isNull()) return {};
    const QSize natural = picture_.size();
    if (!fit_ || (natural.width() <= width() && natural.height() <= height())) return natural;
    // In a 100 x 100 view, a 1000 x 2 picture scales to 100 x 0, which the lower bound raises to
    // 100 x 1.
    return natural.scaled(size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

void PictureView::paintEvent(QPaintEvent* event) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    const QSize shown = shownSize();
    if (shown == picture_.size()) {
        const QRect area = event->rect() & QRect(QPoint(0, 0), shown);
        painter.drawImage(area.topLeft(), picture_, area);
        return;
    }
    if (scaled_.size() != shown) {
        scaled_ = picture_.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    painter.drawImage(QPoint(0, 0), scaled_);
}
