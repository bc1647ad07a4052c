// Import files of the configuration tool over every model's tree: arbitrary
// XML read into the tree, then the tree stored and exported again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <tinyxml2.h>

#include "corvelparam.h"
#include "corvixparam.h"
#include "decodermodels.h"
#include "kivglobals.h"
#include "kivparamfile.h"
#include "matrixmodels.h"
#include "merionparam.h"
#include "oskerinparam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_u32Size)
{
    std::string strXml(reinterpret_cast<const char*>(i_pData), i_u32Size);
    tinyxml2::XMLDocument objImport(true, tinyxml2::PRESERVE_WHITESPACE);
    objImport.Parse(strXml.c_str(), strXml.size());
    g_s32BrdVer = 4;
    std::unique_ptr<CParam> apModels[] = {
        std::make_unique<CPelvarParam>(),  std::make_unique<CLumbraParam>(), std::make_unique<CCavrilParam>(),
        std::make_unique<CCorvixParam>(),  std::make_unique<CCorvelParam>(), std::make_unique<CMerionParam>(),
        std::make_unique<COskerinParam>(), std::make_unique<CUlvarnParam>(),
    };
    for (auto& pModel : apModels) {
        pModel->BuildParamTree();
        g_eEvents = 0;
        pModel->GetRoot()->ImportXml(&objImport);
        // Never opened: the document lives in memory only.
        CKivParamFile objFile("/nonexistent/param.xml");
        pModel->GetRoot()->SaveToParamFile(&objFile);
        pModel->GetRoot()->LoadFromParamFile(&objFile);
        tinyxml2::XMLDocument objExport(true, tinyxml2::PRESERVE_WHITESPACE);
        pModel->GetRoot()->ExportXml(&objExport);
        tinyxml2::XMLPrinter objPrinter;
        objExport.Print(&objPrinter);
    }
    return 0;
}
