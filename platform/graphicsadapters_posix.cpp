#include "graphicsadapters.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

const IID IID_IDXGIFactory
    = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};

namespace {

struct HookState
{
    std::mutex mutex;
    bool useSystem = true;
    QStringList adapters;
    bool factoryFails = false;
    std::atomic<int> factories {0};
};

HookState &hook()
{
    static HookState state;
    return state;
}

// What the local system offers: one entry per DRM card, named by its driver and PCI id, then
// the software adapter that DXGI always lists last.
QStringList systemAdapters()
{
    QStringList names;
    const QDir drm(QStringLiteral("/sys/class/drm"));
    const QStringList cards = drm.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::System);
    const QRegularExpression cardName(QStringLiteral("^card\\d+$"));
    for (const QString &card : cards) {
        if (!cardName.match(card).hasMatch())
            continue;
        QFile uevent(drm.filePath(card + QStringLiteral("/device/uevent")));
        if (!uevent.open(QIODevice::ReadOnly))
            continue;
        QString driver;
        QString pciId;
        const QStringList lines = QString::fromUtf8(uevent.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("DRIVER=")))
                driver = line.mid(7);
            else if (line.startsWith(QLatin1String("PCI_ID=")))
                pciId = line.mid(7);
        }
        if (!driver.isEmpty())
            names.append(pciId.isEmpty() ? driver : driver + QStringLiteral(" (") + pciId + ')');
    }
    names.append(QStringLiteral("Software Render Adapter"));
    return names;
}

bool sameIid(const IID &a, const IID &b)
{
    return std::memcmp(&a, &b, sizeof(IID)) == 0;
}

// The reference counting of COM objects: the creator holds the first reference.
template<class Interface>
class RefCounted : public Interface
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **ppvObject) override
    {
        if (ppvObject)
            *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> m_refs {1};
};

class StandInAdapter : public RefCounted<IDXGIAdapter>
{
public:
    explicit StandInAdapter(const QString &description)
        : m_description(description)
    { }

    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC *pDesc) override
    {
        if (!pDesc || m_description.startsWith(QLatin1Char('!')))
            return E_INVALIDARG;
        *pDesc = DXGI_ADAPTER_DESC();
        // Description holds at most 127 characters and its terminating zero.
        const QString text = m_description.left(127);
        const int length = text.toWCharArray(pDesc->Description);
        pDesc->Description[std::min(length, 127)] = L'\0';
        return S_OK;
    }

private:
    QString m_description;
};

class StandInFactory : public RefCounted<IDXGIFactory>
{
public:
    explicit StandInFactory(const QStringList &adapters)
        : m_adapters(adapters)
    { }

    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT Adapter, IDXGIAdapter **ppAdapter) override
    {
        if (!ppAdapter)
            return DXGI_ERROR_INVALID_CALL;
        *ppAdapter = nullptr;
        if (Adapter >= static_cast<UINT>(m_adapters.size()))
            return DXGI_ERROR_NOT_FOUND;
        *ppAdapter = new StandInAdapter(m_adapters.at(static_cast<int>(Adapter)));
        return S_OK;
    }

private:
    QStringList m_adapters;
};

} // namespace

HRESULT WINAPI CreateDXGIFactory(REFIID riid, void **ppFactory)
{
    if (!ppFactory)
        return DXGI_ERROR_INVALID_CALL;
    *ppFactory = nullptr;
    if (!sameIid(riid, IID_IDXGIFactory))
        return E_NOINTERFACE;
    HookState &state = hook();
    QStringList adapters;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.factoryFails)
            return E_FAIL;
        adapters = state.useSystem ? systemAdapters() : state.adapters;
    }
    ++state.factories;
    *ppFactory = static_cast<IDXGIFactory *>(new StandInFactory(adapters));
    return S_OK;
}

namespace GraphicsAdaptersHook {

void setAdapters(const QStringList &descriptions)
{
    std::lock_guard<std::mutex> lock(hook().mutex);
    hook().useSystem = false;
    hook().adapters = descriptions;
}

void setFactoryFails(bool fails)
{
    std::lock_guard<std::mutex> lock(hook().mutex);
    hook().factoryFails = fails;
}

int factoryCount()
{
    return hook().factories.load();
}

} // namespace GraphicsAdaptersHook
