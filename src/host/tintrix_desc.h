// The module's one class descriptor, its instance handle and its string loader.
#pragma once
#include "platform/pblock/classdesc2.h"
#include "res/resource.h"

extern HINSTANCE hInstance;

// String resource `id` of the module through one shared 256-byte buffer, valid until the next call;
// null before the entry point has run or when the table has no such string.
const char* GetString(int id);

inline constexpr Class_ID TINTRIX_CLASS_ID(0x57EE53DC, 0x134F5A34);

class TintrixClassDesc : public ClassDesc2 {
public:
    ~TintrixClassDesc() override;
    int IsPublic() override { return 1; }
    void* Create(BOOL loading = FALSE) override;
    const char* ClassName() override { return GetString(IDS_CLASS_NAME); }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return TINTRIX_CLASS_ID; }
    const char* Category() override { return TEXMAP_CAT_COLMOD; }
    const char* InternalName() override { return GetString(IDS_INTERNAL_NAME); }
    HINSTANCE HInstance() override { return hInstance; }
};

// The static descriptor, built on first use so that it exists before the block descriptor registers.
TintrixClassDesc& GetTintrixDesc();
