// A stand-in for Windows' dxcore.dll, for running onnxruntime.dll under
// Wine 8, which lacks that library: onnxruntime.dll looks for graphics
// adapters through it while it sets up its environment. This one has no
// adapter factory to give, as on a machine without DirectX 12 adapters.
// It goes into the Wine prefix's system folder, never beside velt.exe.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT WINAPI DXCoreCreateAdapterFactory(REFIID, void** factory) {
  if (factory != nullptr) *factory = nullptr;
  return E_NOINTERFACE;
}
