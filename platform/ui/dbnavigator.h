// The record navigator: ten buttons acting on the data source's dataset.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>

class QToolButton;

namespace db {
class TDataSource;
}

namespace ui {

enum class TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};

class TDBNavigator : public QWidget {
    Q_OBJECT
  public:
    explicit TDBNavigator(QWidget* parent = nullptr);
    ~TDBNavigator() override;

    db::TDataSource* DataSource() const;
    void setDataSource(db::TDataSource* ds);
    void setFlat(bool flat);
    // The hints of the ten buttons, left to right.
    void setHints(const std::array<std::string, 10>& hints);
    QToolButton* Button(TNavigateBtn b) const;
    // Runs the button's action as a click does (delete asks first).
    void BtnClick(TNavigateBtn b);

    // Width of one button at the design size.
    static constexpr int ButtonWidth = 24;
    static constexpr int ButtonHeight = 25;
    QSize sizeHint() const override;
    // Enables each button by what the dataset's state allows now.
    void UpdateButtons();

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void layoutButtons();
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace ui
