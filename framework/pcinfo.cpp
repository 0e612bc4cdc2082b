#include "pcinfo.h"

#include "graphicsadapters.h"
#include "registrysettings.h"

#include <QAbstractSocket>
#include <QNetworkInterface>
#include <QStringList>

namespace {

// Kept once non-empty; an empty answer is asked again next time.
QString adapterNames;

QString adapterDescription(IDXGIAdapter *adapter)
{
    DXGI_ADAPTER_DESC desc;
    if (FAILED(adapter->GetDesc(&desc)))
        return QString();
    int length = 0;
    while (length < 128 && desc.Description[length] != L'\0')
        ++length;
    return QString::fromWCharArray(desc.Description, length);
}

} // namespace

QString PcInfo::cpuName()
{
    const RegistrySettings key(
        QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"));
    return key.value(QStringLiteral("ProcessorNameString"), QVariant()).toString();
}

QString PcInfo::gpuNames()
{
    if (!adapterNames.isEmpty())
        return adapterNames;

    IDXGIFactory *factory = nullptr;
    if (FAILED(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void **>(&factory)))) {
        adapterNames.clear();
        return adapterNames;
    }
    QList<IDXGIAdapter *> adapters;
    IDXGIAdapter *adapter = nullptr;
    // The list ends with DXGI_ERROR_NOT_FOUND; any other failure ends it as well.
    for (UINT index = 0; SUCCEEDED(factory->EnumAdapters(index, &adapter)); ++index) {
        if (adapter)
            adapters.append(adapter);
        adapter = nullptr;
    }
    // An adapter whose description cannot be read, or is empty, is left out of the list.
    QStringList names;
    for (IDXGIAdapter *each : qAsConst(adapters)) {
        const QString name = adapterDescription(each);
        if (!name.isEmpty())
            names.append(name);
    }
    for (IDXGIAdapter *each : qAsConst(adapters))
        each->Release();
    factory->Release();

    adapterNames = names.join(QLatin1Char(','));
    return adapterNames;
}

QString PcInfo::localIpv4()
{
    return firstIpv4(QNetworkInterface::allAddresses());
}

QString PcInfo::firstIpv4(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol
            && address != QHostAddress(QHostAddress::LocalHost))
            return address.toString();
    }
    return QString();
}
