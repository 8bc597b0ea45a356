#pragma once

#include <QImage>
#include <QWidget>

// Shows one picture from its top-left corner, cut at the view's edges, over the window's
// background. With fit on, a picture larger than the view is scaled down to fit it.
class PictureView : public QWidget {
    Q_OBJECT
  public:
    explicit PictureView(QWidget* parent = nullptr);

    // A null image shows nothing.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

    void setFit(bool fit);
    bool fit() const { return fit_; }

    // The size the picture is drawn at; empty without a picture.
    QSize shownSize() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
    QImage scaled_;  // the fitted picture, made when first needed for the current size
    bool fit_ = false;
};
