#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace kindrel {

class CodeEntryPage;
class ConfirmationPage;
class PairingViewModel;
class RenderScheduler;
class SuccessPage;

// The pairing window: one page per pairing step, drawn from a view model that the window
// holds for its whole life: a fresh one, or the one whose pairing still runs after its own
// window closed. "Cancel" and "Done" call onDismiss, which closes the
// window. A request still running when the window goes away finishes in the background: its
// task holds the view model, not the window, and the view model's changes reach the window
// only through its render scheduler, which goes with it.
class PairingWindowView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kContentSize{400, 380};

    explicit PairingWindowView(std::function<void()> onDismiss, QWidget* parent = nullptr);

    const std::shared_ptr<PairingViewModel>& viewModel() const { return m_viewModel; }

signals:
    // The window is closing: by "Cancel", by "Done" or by its own close button.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void render();
    void applyFocus(bool pageChanged);

    void enterCellText(int index, const QString& text);
    void takeFirstFocus(int index);
    void submitCode();
    void confirmPairing();

    std::function<void()> m_onDismiss;
    std::shared_ptr<PairingViewModel> m_viewModel;
    QStackedWidget* m_pages;
    CodeEntryPage* m_codeEntryPage;
    ConfirmationPage* m_confirmationPage;
    SuccessPage* m_successPage;
    RenderScheduler* m_renders;
    // The focusedIndex last handed to the keyboard focus: the focus follows focusedIndex only
    // when it changes, so a click into another cell is not undone by the next render.
    std::optional<int> m_appliedFocusedIndex;
};

} // namespace kindrel
