// Controls with the behaviour the window relies on, built on Qt's own widgets so that their captions,
// hints, states and keyboard use reach accessibility tools as users expect.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPen>
#include <QRect>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

using TNotifyEvent = std::function<void()>;

// The system colours the window uses: button face (the look of forms and panels), window text, and the
// fixed maroon of the grid titles.
QColor clBtnFace();
QColor clWindowText();
QColor clMaroon();

// Alignment decides the layout of a container's children, in creation order: top, bottom, left and
// right edges take what they need, the client control the rest; hidden controls take no room.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A container that lays out its children by their alignment whenever it or a child changes size or
// visibility. Children without an alignment keep their own geometry.
class TWinControl : public QWidget {
    Q_OBJECT
  public:
    explicit TWinControl(QWidget* parent = nullptr);
    static void setAlign(QWidget* child, TAlign a);
    static TAlign Align(const QWidget* child);
    void AlignControls();

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    std::vector<QWidget*> childOrder_;  // creation order; raise() and lower() reorder children()
    bool aligning_ = false;
};

// A panel with the raised edge and no caption.
class TPanel : public TWinControl {
    Q_OBJECT
  public:
    explicit TPanel(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* e) override;
};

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

// A drop-down list: OnChange runs once for each change of the selection by the user (mouse, arrow keys,
// type-ahead, wheel) and never when the program sets ItemIndex.
class TComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TComboBox(QWidget* parent = nullptr);
    // Replaces the list; nothing is selected afterwards.
    void setItems(const QStringList& items);
    // Height in pixels of each item in the open list.
    void setItemHeight(int h);
    int ItemIndex() const { return currentIndex(); }
    void setItemIndex(int i);
    QString Item(int i) const { return itemText(i); }
    TNotifyEvent OnChange;

  private:
    int lastIndex_ = -1;
};

class TLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TLabel(QWidget* parent = nullptr);
    void setCaption(const QString& c) { setText(c); }
};

enum class TBevelShape { bsLeftLine, bsBox };

class TBevel : public QWidget {
    Q_OBJECT
  public:
    explicit TBevel(QWidget* parent = nullptr);
    void setShape(TBevelShape s);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    TBevelShape shape_ = TBevelShape::bsLeftLine;
};

enum class TPenStyle { psSolid, psDot };
enum class TBrushStyle { bsSolid, bsClear };

// A rectangle given by its edges, right and bottom exclusive: QRect(QPoint(left, top), QPoint(right,
// bottom)).
inline QRect Rect(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Drawing on a picture: lines one pixel wide from the start point up to, not including, the end point,
// clipped to the picture; dotted lines are opaque while the brush is solid (their gaps take the brush
// colour); FillRect excludes the right and bottom edges.
class TCanvas {
  public:
    explicit TCanvas(QImage* picture) : picture_(picture) {}
    struct {
        QColor Color = Qt::black;
        TPenStyle Style = TPenStyle::psSolid;
    } Pen;
    struct {
        QColor Color = Qt::white;
        TBrushStyle Style = TBrushStyle::bsSolid;
    } Brush;
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // r from (left, top) to (right, bottom) exclusive, as Rect() makes it: r.right() and r.bottom() are not
    // filled.
    void FillRect(const QRect& r);
    void FillRect(int left, int top, int right, int bottom) { FillRect(Rect(left, top, right, bottom)); }
    QPoint PenPos() const { return pos_; }
    // Runs after every drawing operation (the image repaints).
    TNotifyEvent OnChange;

  private:
    void plot(int x, int y, bool on);
    QImage* picture_;
    QPoint pos_;
};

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

// Modal colour choice; opens on the colour last confirmed (black the first time). Execute is true when the
// user confirmed; Color then holds the choice. A cancel leaves Color.
class TColorDialog {
  public:
    bool Execute(QWidget* parent = nullptr);
    QColor Color = Qt::black;
    // Tests answer the dialog: return the chosen colour, or an invalid colour for cancel.
    static void setChooserForTesting(std::function<QColor(QColor initial)> chooser);
};

enum class TCursor { crDefault, crHourGlass };

// The screen cursor over the override-cursor stack: the hourglass while the top of the stack is the wait
// cursor; setting the default cursor removes every override.
class Screen {
  public:
    static TCursor Cursor();
    static void setCursor(TCursor c);
};

}  // namespace ui
