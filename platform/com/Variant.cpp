/*
 * Implements variants that own their string or byte array, and the byte arrays themselves. The
 * type tag decides what VariantClear frees and what VariantCopy duplicates, so tag and union
 * member must change together. The setters clear the old content before storing the new, so they
 * need a variant that has already been initialised.
 */
#include "platform/com/Variant.h"

#include <cstdlib>
#include <cstring>

// Overwrites without freeing, so it is for fresh memory or for content already released.
void VariantInit(VARIANT* v) {
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_POINTER;
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  if (v->vt == (VT_ARRAY | VT_UI1)) SafeArrayDestroy(v->parray);
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_POINTER;
  if (dest == src) return S_OK;
  // The copy is completed in tmp before dest is touched, so a failed allocation or an unsupported
  // type leaves dest as it was.
  VARIANT tmp = *src;
  if (src->vt == VT_BSTR && src->bstrVal) {
    tmp.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!tmp.bstrVal) return E_OUTOFMEMORY;
  } else if (src->vt == (VT_ARRAY | VT_UI1) && src->parray) {
    tmp.parray = SafeArrayCreateVector(VT_UI1, src->parray->lowerBound, src->parray->count);
    if (!tmp.parray) return E_OUTOFMEMORY;
    if (src->parray->count) std::memcpy(tmp.parray->data, src->parray->data, src->parray->count);
  } else if (src->vt != VT_EMPTY && src->vt != VT_NULL && src->vt != VT_I4 && src->vt != VT_I1 &&
             src->vt != VT_BOOL && src->vt != VT_BSTR && src->vt != (VT_ARRAY | VT_UI1)) {
    return DISP_E_TYPEMISMATCH;
  }
  VariantClear(dest);
  *dest = tmp;
  return S_OK;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE elementType, int32_t lowerBound, uint32_t count) {
  if (elementType != VT_UI1) return nullptr;
  auto* a = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
  if (!a) return nullptr;
  a->elementType = elementType;
  a->count = count;
  a->lowerBound = lowerBound;
  // An empty array still gets one byte, so a null data pointer can only mean that allocation
  // failed.
  a->data = static_cast<uint8_t*>(std::calloc(count ? count : 1, 1));
  if (!a->data) {
    std::free(a);
    return nullptr;
  }
  return a;
}

HRESULT SafeArrayDestroy(SAFEARRAY* a) {
  if (!a) return S_OK;
  // Each SafeArrayAccessData needs a matching SafeArrayUnaccessData first; until then the array is
  // left intact.
  if (a->locks) return static_cast<HRESULT>(0x8002000Du);  // DISP_E_ARRAYISLOCKED
  std::free(a->data);
  std::free(a);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* a, void** data) {
  if (!a || !data) return E_INVALIDARG;
  ++a->locks;
  *data = a->data;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* a) {
  if (!a || a->locks == 0) return E_UNEXPECTED;
  --a->locks;
  return S_OK;
}

// Dimensions count from 1, and the bound is inclusive: lower bound 0 with 5 bytes gives 4, and an
// empty array gives -1.
HRESULT SafeArrayGetUBound(SAFEARRAY* a, uint32_t dim, int32_t* bound) {
  if (!a || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = a->lowerBound + static_cast<int32_t>(a->count) - 1;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* a, uint32_t dim, int32_t* bound) {
  if (!a || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = a->lowerBound;
  return S_OK;
}

namespace platform::com {

void Variant::SetI4(VARIANT* v, int32_t value) {
  VariantClear(v);
  v->vt = VT_I4;
  v->lVal = value;
}
void Variant::SetI1(VARIANT* v, int8_t value) {
  VariantClear(v);
  v->vt = VT_I1;
  v->cVal = value;
}
void Variant::SetBool(VARIANT* v, bool value) {
  VariantClear(v);
  v->vt = VT_BOOL;
  v->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}
void Variant::SetNull(VARIANT* v) {
  VariantClear(v);
  v->vt = VT_NULL;
}
// Takes ownership of adopt without copying it. It must not be the string v already holds, because
// that one is freed first.
void Variant::SetBstr(VARIANT* v, BSTR adopt) {
  VariantClear(v);
  v->vt = VT_BSTR;
  v->bstrVal = adopt;
}

}  // namespace platform::com
