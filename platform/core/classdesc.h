// Class descriptors, through which the host finds and creates plug-in classes, and the class
// directory that holds every descriptor the host knows.
#pragma once
#include <cstdint>
#include <vector>
#include "platform/core/ioresult.h"
#include "platform/core/ref.h"
#pragma GCC visibility push(default)

// The id of a parameter block within its class.
using BlockID = short;

// Parameter blocks and their rollouts lie above this layer (pblock/, dialogs/): a descriptor
// speaks of them only by pointer.
class ParamBlockDesc2;
class IParamMap2;
class ParamMap2UserDlgProc;
class ActionTable;
class INode;
class IObjParam;
class ILoad;
class ISave;
class IMtlParams;
class IAutoMParamDlg;
class Manipulator;
class FPInterface;
struct Interface_ID {
    ULONG a = 0, b = 0;
};
using ULONG_PTR_t = std::uintptr_t;

// The text of the host's colour-modifier map category.
PLATFORM_API extern const char* const TEXMAP_CAT_COLMOD;

// A concrete descriptor must supply the six pure virtuals; the other methods default to an answer
// meaning "none" or "not handled". Modules call through the virtual table, so adding, removing or
// reordering virtuals here means rebuilding every module that uses this header.
class ClassDesc : public MaxHeapOperators {
public:
    virtual ~ClassDesc();
    virtual int IsPublic() = 0;
    // The void pointer carries no type: the caller has to cast it back to the same pointer type
    // the implementation converted from, or a class with several bases would be read at the wrong
    // address.
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual int BeginCreate(class Interface* i) { (void)i; return 0; }
    virtual int EndCreate(class Interface* i) { (void)i; return 0; }
    virtual const char* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const char* Category() = 0;
    virtual BOOL OkToCreate(class Interface* i) { (void)i; return TRUE; }
    virtual BOOL HasClassParams() { return FALSE; }
    virtual void EditClassParams(HWND hParent) { (void)hParent; }
    virtual void ResetClassParams(BOOL fileReset = FALSE) { (void)fileReset; }
    virtual int NumActionTables() { return 0; }
    virtual ActionTable* GetActionTable(int i) { (void)i; return nullptr; }
    virtual BOOL IsManipulator() { return FALSE; }
    virtual BOOL CanManipulate(ReferenceTarget* hTarget) { (void)hTarget; return FALSE; }
    virtual BOOL CanManipulateNode(INode* pNode) { (void)pNode; return FALSE; }
    virtual Manipulator* CreateManipulator(ReferenceTarget* hTarget, INode* node) {
        (void)hTarget; (void)node; return nullptr;
    }
    virtual Manipulator* CreateManipulator(INode* node) { (void)node; return nullptr; }
    // A descriptor with data of its own overrides this together with Save and Load, whose defaults
    // report success without touching the stream.
    virtual BOOL NeedsToSave() { return FALSE; }
    virtual IOResult Save(ISave* isave);
    virtual IOResult Load(ILoad* iload);
    virtual DWORD InitialRollupPageState() { return 0x7FFFFFFF; }
    virtual const char* InternalName() { return nullptr; }
    // GetRsrcString looks strings up in this module, so a descriptor that has string resources
    // must override it.
    virtual HINSTANCE HInstance() { return nullptr; }
    virtual int NumParamBlockDescs() { return 0; }
    virtual ParamBlockDesc2* GetParamBlockDesc(int i) { (void)i; return nullptr; }
    virtual ParamBlockDesc2* GetParamBlockDescByID(BlockID id) { (void)id; return nullptr; }
    virtual void AddParamBlockDesc(ParamBlockDesc2* pbd) { (void)pbd; }
    virtual void BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* prev) {
        (void)ip; (void)obj; (void)flags; (void)prev;
    }
    virtual void EndEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* prev) {
        (void)ip; (void)obj; (void)flags; (void)prev;
    }
    virtual void InvalidateUI(ParamBlockDesc2* pbd) { (void)pbd; }
    // The text stays valid only until the next call on any descriptor, so copy it before asking
    // for another string. Null means no text was found.
    virtual const char* GetRsrcString(INT_PTR id);
    virtual void MakeAutoParamBlocks(ReferenceMaker* owner) { (void)owner; }
    virtual int NumParamMaps() { return 0; }
    virtual IParamMap2* GetParamMap(ParamBlockDesc2* pbd) { (void)pbd; return nullptr; }
    // Overriding just one of these two overloads hides the other in the derived class unless a
    // using declaration brings it back.
    virtual IParamMap2* GetParamMap(int i) { (void)i; return nullptr; }
    virtual BOOL SetUserDlgProc(ParamBlockDesc2* pbd, ParamMap2UserDlgProc* proc = nullptr) {
        (void)pbd; (void)proc; return FALSE;
    }
    virtual ParamMap2UserDlgProc* GetUserDlgProc(ParamBlockDesc2* pbd = nullptr) { (void)pbd; return nullptr; }
    virtual bool DrawRepresentation(COLORREF bkColor, HWND hDC, class Rect& rect) {
        (void)bkColor; (void)hDC; (void)rect; return false;
    }
    virtual int NumInterfaces() { return static_cast<int>(interfaces_.size()); }
    // The range test relies on NumInterfaces, so an override that counts more than interfaces_
    // holds must replace this method as well. With two interfaces added, 0 and 1 answer, while -1
    // and 2 give null.
    virtual FPInterface* GetInterfaceAt(int i) {
        return i >= 0 && i < NumInterfaces() ? interfaces_[i] : nullptr;
    }
    // Neither lookup searches interfaces_; a class that wants to be asked by name or id overrides
    // them.
    virtual FPInterface* GetInterface(const char* name) { (void)name; return nullptr; }
    virtual FPInterface* GetInterface(Interface_ID id) { (void)id; return nullptr; }
    // The order of adding sets the index for GetInterfaceAt, and adding the same pointer twice
    // lists it twice.
    virtual void AddInterface(FPInterface* fpi) { interfaces_.push_back(fpi); }
    virtual void ClearInterfaces() { interfaces_.clear(); }
    virtual Class_ID SubClassID() { return Class_ID(); }
    virtual INT_PTR Execute(int cmd, ULONG_PTR_t arg1 = 0, ULONG_PTR_t arg2 = 0, ULONG_PTR_t arg3 = 0) {
        (void)cmd; (void)arg1; (void)arg2; (void)arg3; return 0;
    }

private:
    // Not owned: clearing the list or destroying the descriptor leaves the interfaces themselves
    // alive.
    std::vector<FPInterface*> interfaces_;
};

// Every class descriptor the host has registered, from the modules it loaded.
class ClassDirectory {
public:
    // The directory is built on the first call, so registration can happen during static
    // initialisation.
    static ClassDirectory& Instance();
    // Duplicates are judged by pointer, not by class id: a second descriptor object with the same
    // ids is listed too, but Find keeps returning the earlier one.
    void Add(ClassDesc* cd);
    // Must run before the descriptor or its module goes away, since the directory keeps a plain
    // pointer. An unlisted descriptor changes nothing.
    void Remove(ClassDesc* cd);
    // Both ids must match, so the same class id may be used in two families. Null when none fits.
    ClassDesc* Find(SClass_ID super, const Class_ID& id) const;
    // Compares case and all; a null name finds nothing.
    ClassDesc* FindByName(const char* name) const;
    // A view of the live list: Add and Remove can invalidate its iterators, so do not call them
    // while looping over it.
    const std::vector<ClassDesc*>& All() const { return classes_; }

private:
    std::vector<ClassDesc*> classes_;
};

#pragma GCC visibility pop
