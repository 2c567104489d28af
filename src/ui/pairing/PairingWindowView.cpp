/*
 * Connects the three pairing pages to one view model. Signals from the pages become calls on the
 * model, the model's changed signal goes to the render scheduler, and render picks the page for
 * the current step and redraws that page alone. Code edits also take a shorter path, which
 * corrects the cell and moves the focus without waiting for a render. The two requests run as
 * tasks that share ownership of the model.
 */
#include "ui/pairing/PairingWindowView.h"

#include "pairing/PairingViewModel.h"
#include "foundation/Log.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/kit/WidgetTask.h"
#include "ui/pairing/CodeEntryPage.h"
#include "ui/pairing/ConfirmationPage.h"
#include "ui/pairing/SuccessPage.h"

#include <QCloseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kindrel {

namespace {

// These numbers match the order in which the constructor adds the pages and the cases in render,
// so the three change together. A step that is neither of the two tested here falls to 0, the code
// page.
int pageIndex(const PairingStep& step) {
    if (step.is<PairingStep::Confirmation>())
        return 1;
    if (step.is<PairingStep::Success>())
        return 2;
    return 0;
}

} // namespace

// onDismiss has to hold a function: "Cancel" and "Done" call it without a check, and an empty
// std::function throws.
PairingWindowView::PairingWindowView(std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_onDismiss(std::move(onDismiss))
    , m_viewModel(PairingViewModel::forNewWindow())
    , m_pages(new QStackedWidget(this))
    , m_codeEntryPage(new CodeEntryPage(m_pages))
    , m_confirmationPage(new ConfirmationPage(m_pages))
    , m_successPage(new SuccessPage(m_pages))
    , m_renders(new RenderScheduler(this, [this] { render(); })) {
    setAccessibleRole(this, QAccessible::Dialog);
    setObjectName(QStringLiteral("pairingWindow"));
    setAccessibleName(QStringLiteral("Pair Device"));
    setFixedSize(kContentSize);
    m_pages->addWidget(m_codeEntryPage);
    m_pages->addWidget(m_confirmationPage);
    m_pages->addWidget(m_successPage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addWidget(m_pages);

    connect(m_codeEntryPage, &CodeEntryPage::cellTextEdited, this,
            &PairingWindowView::enterCellText);
    connect(m_codeEntryPage, &CodeEntryPage::cellFirstShown, this,
            &PairingWindowView::takeFirstFocus);
    connect(m_codeEntryPage, &CodeEntryPage::continueClicked, this, &PairingWindowView::submitCode);
    connect(m_codeEntryPage, &CodeEntryPage::cancelClicked, this, [this] { m_onDismiss(); });
    connect(m_confirmationPage, &ConfirmationPage::deviceNameEdited, this,
            [this](const QString& name) { m_viewModel->setDeviceName(name); });
    connect(m_confirmationPage, &ConfirmationPage::backClicked, this,
            [this] { m_viewModel->back(); });
    connect(m_confirmationPage, &ConfirmationPage::connectClicked, this,
            &PairingWindowView::confirmPairing);
    connect(m_successPage, &SuccessPage::doneClicked, this, [this] { m_onDismiss(); });

    m_renders->observe(m_viewModel.get(), &PairingViewModel::changed);
    // Drawn at once rather than at the next change, because a model taken over from a closed
    // window may already be past the code step or in the middle of a request.
    render();
}

void PairingWindowView::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closing();
}

void PairingWindowView::render() {
    const PairingViewModel& model = *m_viewModel;
    const int index = pageIndex(model.step());
    // Compared before setCurrentIndex makes the two equal. The stack stands on page 0 from the
    // moment its first page is added, so the first render of the code page does not count as a
    // change.
    const bool pageChanged = m_pages->currentIndex() != index;
    m_pages->setCurrentIndex(index);
    switch (index) {
    case 0:
        m_codeEntryPage->render(model);
        break;
    case 1:
        m_confirmationPage->render(model);
        break;
    default:
        m_successPage->render(model);
        break;
    }
    applyFocus(pageChanged);
}

void PairingWindowView::applyFocus(bool pageChanged) {
    if (!m_viewModel->step().is<PairingStep::CodeEntry>())
        return;
    // The focus follows focusedIndex when it changes, and when the code page comes back after
    // "Back" the cell it names takes the focus again.
    const std::optional<int> focused = m_viewModel->focusedIndex();
    // After "Back" the index can be the same as before, say 3 applied and 3 still wanted; only
    // pageChanged then lets the focus through.
    if (focused == m_appliedFocusedIndex && !pageChanged)
        return;
    // Recorded even when it is empty, so that a later return to the same cell counts as a change:
    // 2, none, 2 focuses cell 2 both times.
    m_appliedFocusedIndex = focused;
    if (focused)
        m_codeEntryPage->focusCell(*focused);
}

void PairingWindowView::enterCellText(int index, const QString& text) {
    const CellInput input = m_viewModel->enterCellText(index, text);
    // The field is put right at once; a rejected or second character never stays on screen.
    m_codeEntryPage->showCell(index, input.character);
    if (input.nextFocusedIndex) {
        // Noted here because the focus moves without applyFocus; a later render that finds the
        // same index in the model then leaves the focus alone.
        m_appliedFocusedIndex = input.nextFocusedIndex;
        m_codeEntryPage->focusCell(*input.nextFocusedIndex);
    }
}

// Moves no focus itself. It writes the index to the model, and only if it differs; the cell gets
// the focus when a render brings the new index to applyFocus.
void PairingWindowView::takeFirstFocus(int index) {
    const std::optional<int> focused = m_viewModel->focusedIndex();
    const std::optional<int> first = focusedIndexOnFirstShow(index, focused);
    if (first != focused)
        m_viewModel->setFocusedIndex(first);
}

void PairingWindowView::submitCode() {
    // The lambda copies the shared pointer instead of capturing this, which could be gone before
    // the request ends.
    startWidgetTask(this, log::pairing, QStringLiteral("Pairing code check"),
                    [model = m_viewModel] { return model->submitCode(); });
}

void PairingWindowView::confirmPairing() {
    startWidgetTask(this, log::pairing, QStringLiteral("Pairing"),
                    [model = m_viewModel] { return model->confirmPairing(); });
}

} // namespace kindrel
