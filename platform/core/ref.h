// The reference system: makers hold numbered references to targets, targets know their dependents
// and tell them about changes, and a target that nothing references any more is deleted.
#pragma once
#include <map>
#include <new>
#include <string>
#include <vector>
#include "platform/core/classid.h"
#include "platform/core/ioresult.h"
#include "platform/core/time.h"
#pragma GCC visibility push(default)

using MSTR = std::string;
using RefResult = int;
using RefMessage = unsigned int;
using PartID = unsigned long;

constexpr RefResult REF_FAIL = 0;
constexpr RefResult REF_SUCCEED = 1;
constexpr RefResult REF_DONTCARE = 2;
constexpr RefResult REF_STOP = 3;

constexpr RefMessage REFMSG_CHANGE = 0x00000004;
constexpr RefMessage REFMSG_TARGET_DELETED = 0x00000002;
constexpr RefMessage REFMSG_SUBANIM_STRUCTURE_CHANGED = 0x00000035;

constexpr PartID PART_ALL = 0x7FFFFFFF;

class ReferenceTarget;
class ReferenceMaker;
class RemapDir;
class ISave;
class ILoad;
using RefTargetHandle = ReferenceTarget*;
using RefMakerHandle = ReferenceMaker*;

// Anything that can hand out extra interfaces by number.
class InterfaceServer {
public:
    virtual ~InterfaceServer() = default;
    virtual void* GetInterface(ULONG id) { (void)id; return nullptr; }
};

// Objects allocated by plug-ins and freed by the host go through these operators, so that both sides
// use one heap.
class MaxHeapOperators {
public:
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
};

class Animatable : public InterfaceServer, public MaxHeapOperators {
public:
    ~Animatable() override = default;
    virtual void DeleteThis() { delete this; }
    virtual Class_ID ClassID() { return Class_ID(); }
    virtual SClass_ID SuperClassID() { return 0; }
    virtual void GetClassName(MSTR& s) { s.clear(); }
    virtual int NumSubs() { return 0; }
    virtual Animatable* SubAnim(int i) { (void)i; return nullptr; }
    virtual MSTR SubAnimName(int i) { (void)i; return MSTR(); }
    virtual int SubNumToRefNum(int subNum) { return subNum; }
};

class ReferenceMaker : public Animatable {
public:
    virtual int NumRefs() { return 0; }
    virtual RefTargetHandle GetReference(int i) { (void)i; return nullptr; }

    // Installs `target` as reference `which`: the host unhooks the old target, calls SetReference and
    // hooks up the new one; with `deleteOld` the old target is deleted when nothing references it.
    RefResult ReplaceReference(int which, RefTargetHandle target, BOOL deleteOld = TRUE);
    RefResult DeleteReference(int which);
    RefResult DeleteAllRefsFromMe();
    // Drops every reference and then deletes this object: how the host disposes of a root object.
    void DeleteMe();

    virtual RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                       RefMessage message) = 0;
    virtual bool IsRefTarget() { return false; }

    // The object's own chunks in a scene file; its references are saved and restored by the host.
    virtual IOResult Save(ISave* isave) { (void)isave; return IO_OK; }
    virtual IOResult Load(ILoad* iload) { (void)iload; return IO_OK; }

    // Only the reference system calls this; it stores and does nothing else.
    virtual void SetReference(int i, RefTargetHandle target) { (void)i; (void)target; }
};

class ReferenceTarget : public ReferenceMaker {
public:
    ~ReferenceTarget() override;
    bool IsRefTarget() override { return true; }

    RefResult NotifyDependents(Interval changeInt, PartID partID, RefMessage message,
                               SClass_ID sclass = NOTIFY_ALL, BOOL propagate = TRUE,
                               RefTargetHandle hTarg = nullptr);
    const std::vector<ReferenceMaker*>& Dependents() const { return dependents_; }

    virtual ReferenceTarget* Clone(RemapDir& remap) { (void)remap; return nullptr; }
    // Copies what the base classes hold from `from` to `to`.
    virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }

    // Told when a maker starts or stops referencing this target.
    virtual void RefAdded(RefMakerHandle rm) { (void)rm; }
    virtual void RefDeleted(RefMakerHandle rm) { (void)rm; }

private:
    friend class ReferenceMaker;
    std::vector<ReferenceMaker*> dependents_;
};

// Keeps what has been cloned during one copy, so that a target referenced twice is cloned once.
class RemapDir {
public:
    virtual ~RemapDir() = default;
    virtual RefTargetHandle CloneRef(RefTargetHandle oldTarget);
    virtual RefTargetHandle FindMapping(RefTargetHandle from);
    virtual void AddEntry(RefTargetHandle from, RefTargetHandle to);

private:
    std::map<RefTargetHandle, RefTargetHandle> map_;
};

#pragma GCC visibility pop
