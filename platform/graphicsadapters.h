#pragma once

// The graphics adapters, through DXGI. On Windows this is <dxgi.h> itself; elsewhere it declares
// stand-ins with the same names and types for the calls the program makes: the factory, the
// adapter enumeration in index order, the adapter description and the release of both.

#include "win32api.h"

#if defined(_WIN32)

#include <dxgi.h>

#else

#include <QStringList>

// LONG and ULONG are 32 bits wide on Windows, whatever the width of long here.
typedef std::int32_t LONG;
typedef LONG HRESULT;
typedef unsigned int UINT;
typedef std::uint32_t ULONG;
typedef std::size_t SIZE_T;

typedef struct _GUID
{
    std::uint32_t Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
} GUID;
typedef GUID IID;
#define REFIID const IID &

typedef struct _LUID
{
    DWORD LowPart;
    LONG HighPart;
} LUID;

#define STDMETHODCALLTYPE
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define DXGI_ERROR_NOT_FOUND ((HRESULT)0x887A0002)
#define DXGI_ERROR_INVALID_CALL ((HRESULT)0x887A0001)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

typedef struct DXGI_ADAPTER_DESC
{
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
} DXGI_ADAPTER_DESC;

struct IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

struct IDXGIAdapter : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC *pDesc) = 0;
};

struct IDXGIFactory : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters(UINT Adapter, IDXGIAdapter **ppAdapter) = 0;
};

extern const IID IID_IDXGIFactory;

HRESULT WINAPI CreateDXGIFactory(REFIID riid, void **ppFactory);

// Test hooks of the stand-in. By default the adapters are those of the local system (its DRM
// cards, then a software adapter). A test may name the adapters instead (an empty description
// stays empty; a description beginning with "!" makes that adapter's GetDesc fail), make the
// factory fail, or count how often a factory was created.
namespace GraphicsAdaptersHook {
void setAdapters(const QStringList &descriptions);
void setFactoryFails(bool fails);
int factoryCount();
} // namespace GraphicsAdaptersHook

#endif
