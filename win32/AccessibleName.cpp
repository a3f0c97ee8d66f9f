/*
 * Gives a control an accessible name of the program's choosing by subclassing it and answering its
 * WM_GETOBJECT. SetAccessibleName stores the name as a window property and installs
 * answerWithName; when a client asks for the control's client area, that procedure wraps the
 * system's accessible object in a NamedAccessible holding a copy of the name. The property belongs
 * to the control and is freed at WM_NCDESTROY, while the wrapper lives by its COM reference count
 * and may outlast both the property and the window.
 */
#include "win32/AccessibleName.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>
// clang-format on

#include <atomic>
#include <utility>

namespace win32 {

namespace {

constexpr UINT_PTR AccessibleNameSubclassId = 0x7A11;

// The system's accessible object of a control, with another name. Every call but get_accName
// goes to the system's object as it is.
class NamedAccessible final : public IAccessible {
 public:
  // Takes over the caller's reference to standard: there is no AddRef here, and the destructor
  // releases it. The caller must not release it as well.
  NamedAccessible(IAccessible* standard, std::wstring name)
      : standard_(standard), name_(std::move(name)) {}
  // A copy would share standard_ without a reference of its own, and the two destructors would
  // release it twice.
  NamedAccessible(const NamedAccessible&) = delete;
  NamedAccessible& operator=(const NamedAccessible&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all three,
    // and a client comparing IUnknown pointers sees a single object.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
      // This reference is the caller's, to be given back with Release.
      AddRef();
      return S_OK;
    }
    // No other: COM hands the object over by these alone, and one object answers for itself.
    *object = nullptr;
    // Asking for IEnumVARIANT ends here too, so a client walks the children through
    // get_accChildCount and get_accChild.
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because references_ is gone once the object has deleted itself.
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* wrongArgument) override {
    return standard_->Invoke(id, iid, locale, flags, parameters, result, exception, wrongArgument);
  }

  // IAccessible: the name is ours.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) {
      return E_POINTER;
    }
    // Its parts (an up-down control's buttons) keep the names the system gives them.
    if (child.vt != VT_I4 || child.lVal != CHILDID_SELF) {
      // CHILDID_SELF is 0, so a child of VT_I4 with 0 means the control itself, and 1 or more one
      // of its parts.
      return standard_->get_accName(child, name);
    }
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    // The string is a new BSTR that the caller frees. An empty name still gives a non-null BSTR
    // and S_OK; null means that the allocation failed.
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    // Parent, children and neighbours come from the system's object unwrapped, so the name given
    // here does not spread to them.
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return standard_->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return standard_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focused) override {
    return standard_->get_accFocus(focused);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selected) override {
    return standard_->get_accSelection(selected);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
    return standard_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  // Private, so that the object can be neither put on the stack nor deleted from outside: Release
  // is the way it ends.
  ~NamedAccessible() { standard_->Release(); }

  // One counted reference, held for the object's whole life; the forwarding calls rely on it being
  // non-null.
  IAccessible* standard_;
  // A copy: a screen reader may hold the object after the control is gone.
  const std::wstring name_;
  // Starts at 1 for the code that creates the object, which must therefore call Release once.
  // Atomic, so that calls from different threads lose no count.
  std::atomic<ULONG> references_{1};
};

// The name, kept with the control as a window property: the subclass is set once, whatever number
// of times the name is.
constexpr wchar_t NameProperty[] = L"TivolanAccessibleName";

// Null when no name is set. The pointer holds until the next SetAccessibleName for the control or
// its destruction, so whoever needs the text longer must copy it.
const std::wstring* nameOf(HWND control) {
  return static_cast<const std::wstring*>(GetPropW(control, NameProperty));
}

LRESULT CALLBACK answerWithName(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                UINT_PTR /*subclassId*/, DWORD_PTR /*data*/) {
  switch (message) {
    case WM_GETOBJECT:
      // OBJID_CLIENT is a negative 32-bit value. Cutting lParam to a LONG makes the comparison
      // hold whether or not its upper half is sign-extended in a 64-bit process. Requests for
      // other objects, such as the title bar, go on to the control.
      if (static_cast<LONG>(lParam) == OBJID_CLIENT && nameOf(control) != nullptr) {
        IAccessible* standard = nullptr;
        if (SUCCEEDED(CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&standard)))) {
          auto* named = new NamedAccessible(standard, *nameOf(control));
          // The result holds its own reference to the object.
          const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, named);
          // Gives up the reference from construction. If LresultFromObject failed and took none,
          // the count reaches 0 and the object goes here, releasing standard with it; the error
          // code is still returned as the result.
          named->Release();
          return result;
        }
      }
      break;
    case WM_NCDESTROY:
      // WM_NCDESTROY is the last message a window gets, so the subclass and the string go now. The
      // message still has to reach DefSubclassProc below for the control's own cleanup.
      RemoveWindowSubclass(control, &answerWithName, AccessibleNameSubclassId);
      delete static_cast<std::wstring*>(RemovePropW(control, NameProperty));
      break;
    default:
      break;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

// Must run on the thread that owns the control, since SetWindowSubclass does not work across
// threads. On a first call there is no property yet, and deleting the null pointer does nothing.
void SetAccessibleName(HWND control, std::wstring name) {
  // Owned by the control, which deletes it as it is destroyed.
  delete static_cast<std::wstring*>(RemovePropW(control, NameProperty));
  SetPropW(control, NameProperty, new std::wstring(std::move(name)));
  // With the same procedure and id, a repeated call does not add a second layer. The name is
  // stored before the event below, so a reader that reacts to it gets the new one.
  SetWindowSubclass(control, &answerWithName, AccessibleNameSubclassId, 0);
  // A screen reader that looked at the control already asks again.
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace win32
