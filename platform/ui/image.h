#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

#include "platform/ui/canvas.h"
#include "platform/ui/notify_event.h"

namespace ui {

// An image control holding its own picture, made at the control's size on the first use of Canvas().
class TImage : public QWidget {
    Q_OBJECT
  public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;
    TCanvas& Canvas();
    bool HasPicture() const { return canvas_ != nullptr; }
    const QImage& Picture() const { return picture_; }
    void setHint(const QString& h);
    TNotifyEvent OnClick;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    QImage picture_;
    std::unique_ptr<TCanvas> canvas_;
};

}  // namespace ui
