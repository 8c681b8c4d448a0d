#include "prefpane/host/undo_bridge.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUndoStack>
#include <QVariant>
#include <QWidget>

#include "platform/platform.h"
#include "platform/runtime/run_loop.h"
#include "platform/store/context.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/host/window_undo.h"

namespace {

constexpr char kBridged[] = "quorvel.undoBridged";

void clearTextHistory(QWidget* editor) {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Setting the text is the one way to drop a line edit's history.
        const int cursor = line->cursorPosition();
        const QSignalBlocker quiet(line);
        line->setText(line->text());
        line->setCursorPosition(cursor);
    } else if (auto* text = qobject_cast<QTextEdit*>(editor)) {
        text->document()->clearUndoRedoStacks();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        plain->document()->clearUndoRedoStacks();
    }
}

}  // namespace

// One store group on a window's stack. Made for a closed or redone group it
// undoes the store when undone; made for an undone group it redoes it. Its
// first redo is the push itself, which has already happened in the store.
class UndoBridge::Step final : public QUndoCommand {
public:
    Step(std::weak_ptr<Link> link, bool undoesStore) : link_(std::move(link)), undoesStore_(undoesStore) {}

    void undo() override { drive(undoesStore_); }
    void redo() override {
        if (pushed_) {
            pushed_ = false;
            return;
        }
        drive(!undoesStore_);
    }

private:
    void drive(bool undoStore) {
        std::shared_ptr<Link> link = link_.lock();
        if (!link || !link->context) return;
        // The store announces this undo or redo; the step already stands for
        // both directions, so the bridge must not mirror it again.
        link->driving = true;
        if (undoStore)
            link->context->undo();
        else
            link->context->redo();
        link->driving = false;
    }

    std::weak_ptr<Link> link_;
    bool undoesStore_;
    bool pushed_ = true;
};

UndoBridge::UndoBridge(ContextSource context, WindowSource mainWindow)
    : context_(std::move(context)), mainWindow_(std::move(mainWindow)) {}

UndoBridge::~UndoBridge() { removeUndoNotification(); }

int UndoBridge::registerUndoNotification() {
    removeUndoNotification();
    platform::store::Context* context = context_ ? context_() : nullptr;
    platform::UndoManager* undo = context ? context->undoManager() : nullptr;
    if (!undo) return 0;
    context->setPassScheduler([](std::function<void()> work) { platform::mainLoop().post(std::move(work)); });
    observed_ = undo;
    link_->context = context;
    token_ = undo->addObserver([this](const platform::UndoManager::Event& e) { undoNotification(e); });
    return 0;
}

void UndoBridge::removeUndoNotification() {
    if (observed_) observed_->removeObserver(token_);
    observed_ = nullptr;
    token_ = 0;
    link_->context = nullptr;
}

void UndoBridge::undoNotification(const platform::UndoManager::Event& event) {
    if (link_->driving) return;
    using Kind = platform::UndoManager::EventKind;
    switch (event.kind) {
        // An empty group undoes nothing: a step for it would undo the group
        // before it and put the window out of step with the store.
        case Kind::WillCloseGroup:
            if (event.kept) push(true);
            break;
        case Kind::DidRedo: push(true); break;
        case Kind::DidUndo: push(false); break;
        default: break;
    }
}

QUndoStack* UndoBridge::targetUndoStack() {
    QWidget* main = mainWindow_ ? mainWindow_() : nullptr;
    if (!main) return nullptr;
    QDialog* sheet = attachedSheet(main);
    return windowUndoStack(sheet && isMOCUndoRegisteredWindow(sheet) ? sheet : main);
}

void UndoBridge::push(bool undoesStore) {
    if (QUndoStack* stack = targetUndoStack()) stack->push(new Step(link_, undoesStore));
}

void UndoBridge::removeAllUndoActions() {
    if (platform::store::Context* context = context_ ? context_() : nullptr) {
        context->processPendingChanges();
        if (platform::UndoManager* undo = context->undoManager()) undo->removeAllActions();
    }
    QWidget* main = mainWindow_ ? mainWindow_() : nullptr;
    if (!main) return;
    clearTextHistory(main->focusWidget());
    if (QUndoStack* stack = existingWindowUndoStack(attachedSheet(main))) stack->clear();
    if (QUndoStack* stack = existingWindowUndoStack(main)) stack->clear();
}

void UndoBridge::mocUndoRegisterWindow(QWidget* window) {
    if (window) window->setProperty(kBridged, true);
}

bool UndoBridge::isMOCUndoRegisteredWindow(const QWidget* window) {
    return window && window->property(kBridged).toBool();
}
