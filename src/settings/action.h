#pragma once
// The Action entity: one function assigned to one operation (a button set, a
// scroll, or both, under held modifier keys) in the settings of one
// Application. Stored actions live in a context; temporary actions belong to
// none and make up the effective lists.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/store/context.h"
#include "platform/store/object.h"
#include "settings/modifier_keys.h"

namespace platform {
class Bundle;
}

class VT802DeviceClass;
class VT803AppClass;

inline constexpr std::size_t kVT804notFound = static_cast<std::size_t>(-1);

class VT804ActionClass : public platform::store::Object {
public:
    // --- class state
    static void initClassVariablesWithController(const platform::Bundle* bundle);
    static const platform::Bundle* VT804mainBundle();
    static const std::vector<std::string>& VT804selectorList();   // the 15 kind names
    static const std::vector<std::string>& VT804actScrollList();  // the 9 scroll names

    // --- construction
    // A temporary action (in no context) copied from an act dictionary or
    // another action; none (8040134 pushed) without a context.
    static std::shared_ptr<VT804ActionClass> tmpActionWithObject(const platform::Dictionary& object,
                                                                 platform::store::Context* moc);
    static std::shared_ptr<VT804ActionClass> tmpActionWithObject(const VT804ActionClass& object,
                                                                 platform::store::Context* moc);
    // Copies every attribute whose value differs (absent keys clear).
    void initWithObject(const platform::Dictionary& object);
    void initWithObject(const platform::store::Object& object);
    void initWithButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                        const platform::Dictionary* object = nullptr);

    // --- operation identity: "%@,%@,%@" of button set, scroll name, modifier bits
    static std::string operationWithButton(uint64_t button, std::string_view scroll, uint64_t modkeys);
    // Each output optional; scroll answers none when the text has no second
    // component.
    static void getButton(uint64_t* button, std::optional<std::string>* scroll, uint64_t* modkeys,
                          std::string_view operation);
    std::string operation() const;
    void setOperation(std::string_view operation);
    std::string operationWithoutModkeys() const;
    static std::string operationWithoutModkeys(std::string_view operation);
    static bool compareOperation(std::string_view a, std::string_view b);
    bool isEqualToOperation(std::string_view operation) const;
    bool isEqualToOperationOfAction(const VT804ActionClass& other) const;
    bool isEqualToButton(uint64_t button, std::string_view scroll, uint64_t modkeys) const;
    bool isEqualToButton(uint64_t button, std::string_view scroll) const;
    // 0 and empty values are stored as none; the two-argument form keeps modkeys.
    void setButton(uint64_t button, std::string_view scroll, uint64_t modkeys);
    void setButton(uint64_t button, std::string_view scroll);

    // --- buttons, modifier keys and scrolls
    uint64_t buttonVal() const;
    bool hasButton() const { return buttonVal() != 0; }
    std::size_t buttonIX() const;
    bool withinButtonCount() const;
    uint64_t modkeysVal() const;
    bool hasModkeys() const { return modkeysVal() != 0; }
    static bool hasModkeys(uint64_t modkeys) { return modkeys != 0; }
    static uint64_t usedModkeys(uint64_t modkeys);
    std::string scroll() const;  // "" when none
    // The same without a copy, valid until the action's scroll changes.
    std::string_view scrollName() const;
    static std::optional<std::string> scroll(std::size_t scrollIX);
    static std::size_t scrollIX(std::string_view scroll);
    std::size_t scrollIX() const { return scrollIX(scrollName()); }
    bool hasScroll() const { return !scrollName().empty(); }
    bool isRollScroll() const;
    static std::optional<std::pair<std::string, std::string>> oneWayScrollsForScroll(std::string_view scroll);
    std::optional<std::pair<std::string, std::string>> oneWayScrolls() const;
    static bool isOneWayScroll(std::string_view scroll);
    bool isOneWayScroll() const { return isOneWayScroll(scrollName()); }
    static std::optional<std::string> twoWayScrollForScroll(std::string_view scroll);
    std::optional<std::string> twoWayScroll() const { return twoWayScrollForScroll(scrollName()); }
    static bool isTwoWayScroll(std::string_view scroll);
    bool isTwoWayScroll() const { return isTwoWayScroll(scrollName()); }
    static std::optional<std::string> oppositeScroll(std::string_view scroll);
    std::optional<std::string> oppositeScroll() const { return oppositeScroll(scrollName()); }
    static const std::vector<std::string>& horizontalScrolls();
    static const std::vector<std::string>& verticalScrolls();
    bool isHorizontalScroll() const;
    bool isVerticalScroll() const;
    static bool isSingleOperationWithButton(uint64_t button, std::string_view scroll);
    static bool isSingleOperation(std::string_view operation);
    bool isSingleOperation() const;
    bool isSingleButtonOperation() const;
    bool isSingleScrollOperation() const;
    bool isChordingOperation() const;

    // --- kind and function
    std::string initialSelector() const;
    std::string selector() const;
    // The same without a copy, valid until the action's function changes.
    std::string_view selectorName() const;
    void setSelector(std::string_view selector);
    bool isInitialSelector() const { return selectorName() == initialSelectorName(); }
    bool isInitialFunc() const { return isInitialSelector(); }
    std::size_t selectorIX() const { return selectorIX(selectorName()); }
    static std::size_t selectorIX(std::string_view selector);
    bool isDefault() const { return selectorName() == "Same as Default"; }
    bool isNoModkeys() const { return selectorName() == "Same as No Modifier Keys"; }
    bool isUndefined() const { return selectorName() == "Undefined"; }
    const platform::Dictionary* func() const { return valueAt(funcAttribute_).dictionary(); }
    const platform::Value* funcValueForKey(std::string_view key) const;
    void setFuncValue(const platform::Value& value, const std::string& key);
    void setFuncWithDictionary(const platform::Dictionary* func);
    // The debug view's one-line text (settings/debug_text.h); the setter
    // refuses a text that is not a dictionary.
    std::string funcDebug() const;
    bool setFuncDebug(std::string_view text);
    static const std::vector<std::string>& funcKeys();
    static platform::Dictionary cleanupFunc(const platform::Dictionary& func, const std::vector<std::string>& keys);
    bool isEqualToFunc(const platform::Dictionary* func) const;
    bool deleteProtected() const;
    void setDeleteProtected(bool on);
    bool prefersToTwoWayScroll() const;
    void setPrefersToTwoWayScroll(bool on);
    static void setPrefersToTwoWayScroll(bool on, platform::Dictionary& func);
    bool isPurgeable() const { return !deleteProtected() && isInitialFunc(); }

    // --- act dictionary
    static platform::Dictionary actDicWithButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                                 std::string_view name, const platform::Dictionary* func,
                                                 std::string_view funcName,
                                                 const platform::Dictionary* expansionData = nullptr);
    platform::Dictionary actDic() const;

    // --- parent and context (the setters affect temporary actions only)
    VT803AppClass* parentApplication() const;
    void setParentApplication(VT803AppClass* application);
    platform::store::Context* moc() const;
    void setMoc(platform::store::Context* moc);
    VT802DeviceClass* device() const;
    bool isParentApplicationDefault() const;

    // Non-stored state of the editor and the lists.
    std::string helpText;
    bool warning = false;
    std::shared_ptr<VT804ActionClass> twoWayScrollAction;

protected:
    void awakeFromInsert() override { findAttributes(); }
    void awakeFromFetch() override { findAttributes(); }
    // The derived keys of the kinds (the editor's fields observe them).
    std::vector<std::string> keysAffecting(std::string_view key) const override;

private:
    // A temporary action of moc, not yet initialised; none without a context.
    static std::shared_ptr<VT804ActionClass> newTmpAction(platform::store::Context* moc);
    // The operation's parts and the function are read for every element
    // each time the effective lists are built, so their attributes are
    // found once, when the object is made.
    void findAttributes();
    std::string_view initialSelectorName() const;
    std::size_t buttonAttribute_ = kVT804notFound;
    std::size_t scrollAttribute_ = kVT804notFound;
    std::size_t modkeysAttribute_ = kVT804notFound;
    std::size_t funcAttribute_ = kVT804notFound;

    VT803AppClass* applicationForTmp_ = nullptr;
    platform::store::Context* mocForTmp_ = nullptr;
};

// The read side of act dictionaries.
namespace VT804 {
uint64_t button(const platform::Dictionary& actDic);
std::string scroll(const platform::Dictionary& actDic);
uint64_t modkeys(const platform::Dictionary& actDic);
}  // namespace VT804
