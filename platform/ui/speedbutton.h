#pragma once

#include <QImage>
#include <QString>
#include <QToolButton>
#include <vector>

#include "platform/ui/notify_event.h"

namespace ui {

enum class TButtonLayout { blGlyphLeft, blGlyphTop };

// A speed button: never takes the focus. GroupIndex 0 is a push button. Buttons of one parent with the
// same GroupIndex > 0 form a group: with AllowAllUp false a click on an up button puts it down and
// releases the others, and a click on the down button leaves it down; with AllowAllUp true a click flips
// the button. The handler runs after the state has changed. Set GroupIndex before Down: a push button
// cannot be down.
class TSpeedButton : public QToolButton {
    Q_OBJECT
  public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    int GroupIndex() const { return groupIndex_; }
    void setGroupIndex(int g);
    bool AllowAllUp() const { return allowAllUp_; }
    void setAllowAllUp(bool a) { allowAllUp_ = a; }
    bool Down() const;
    // Setting Down from the program releases the other members of the group; no handler runs. The down
    // button of a group without AllowAllUp stays down.
    void setDown(bool d);
    void setFlat(bool f);
    bool Flat() const { return flat_; }
    void setCaption(const QString& c);
    QString Caption() const { return caption_; }
    void setHint(const QString& h);
    QString Hint() const { return hint_; }
    // A picture of NumGlyphs images side by side (normal, disabled); the bottom-left pixel's colour is
    // transparent.
    void setGlyph(const QImage& picture, int numGlyphs = 1);
    bool HasGlyph() const { return hasGlyph_; }
    void setLayout(TButtonLayout l);

    TNotifyEvent OnClick;
    // Runs a click as the mouse does (state change, then OnClick).
    void Click();

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    // The group rules replace Qt's own check toggling on a click.
    void nextCheckState() override;

  private:
    std::vector<TSpeedButton*> GroupMembers() const;
    void releaseOthers();
    void updateLook();
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool flat_ = false;
    bool hover_ = false;
    bool hasGlyph_ = false;
    TButtonLayout layout_ = TButtonLayout::blGlyphLeft;
    QString caption_;
    QString hint_;
};

}  // namespace ui
