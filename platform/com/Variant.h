#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/com/ComString.h"

// Variants of the kinds the host exchanges (empty, null, I1, I4, BOOL, BSTR, byte array) and the
// one-dimensional byte arrays with lower bound 0 that carry the test blob.

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_ARRAY = 0x2000,
};

struct SAFEARRAY {
  VARTYPE elementType;
  uint32_t count;
  int32_t lowerBound;
  uint32_t locks;
  uint8_t* data;
};

struct VARIANT {
  VARTYPE vt;
  uint16_t reserved1, reserved2, reserved3;
  union {
    int8_t cVal;
    int32_t lVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    SAFEARRAY* parray;
    int64_t llPad;
  };
};

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
// Deep copy; dest is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

// Only byte arrays (VT_UI1) are supported; lower bound 0.
SAFEARRAY* SafeArrayCreateVector(VARTYPE elementType, int32_t lowerBound, uint32_t count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, uint32_t dim, int32_t* bound);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, uint32_t dim, int32_t* bound);

namespace platform::com {

// Owns one VARIANT and clears it on destruction.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&v_); }
  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }
  VARIANT* operator->() { return &v_; }

  static void SetI4(VARIANT* v, int32_t value);
  static void SetI1(VARIANT* v, int8_t value);
  static void SetBool(VARIANT* v, bool value);
  static void SetNull(VARIANT* v);
  static void SetBstr(VARIANT* v, BSTR adopt);

 private:
  VARIANT v_;
};

}  // namespace platform::com
