/*
 * Turns table rows into tree nodes with attributes and values. AddParams passes each row to
 * AddParam, which finds or creates the path, fills a new attribute and value field, converts the
 * default and hangs the attribute on the leaf. Nodes hold plain pointers to storage that CParam
 * owns, so RemoveGroup frees nodes while their attributes and values stay until the model is
 * destroyed.
 */
#include "param.h"

#include "baselib/fatalcheck.h"

#include "paramconvert.h"
#include "timingtext.h"

namespace {

// Stops at i_u32Max too, so a row that fills all six path entries needs no nullptr at the end.
UInt32 PathLength(const char* const* i_ppszPath, UInt32 i_u32Max)
{
    UInt32 n = 0;
    while (n < i_u32Max && i_ppszPath[n] != nullptr)
        ++n;
    return n;
}

} // namespace

CParamNode* CParam::FindOrAddPath(const char* const* i_ppszPath, UInt32 i_u32Count)
{
    CParamNode* pNode = &m_objRoot;
    for (UInt32 i = 0; i < i_u32Count; ++i)
        pNode = pNode->GetOrAddChild(i_ppszPath[i]);
    return pNode;
}

CParamNode* CParam::AddParam(const T_ParamDef& i_stDef)
{
    const UInt32 u32Max = sizeof(i_stDef.apszPath) / sizeof(i_stDef.apszPath[0]);
    UInt32 u32Len = PathLength(i_stDef.apszPath, u32Max);
    KIV_ASSERT(u32Len >= 2); // a parameter always sits in a group
    CParamNode* pNode = FindOrAddPath(i_stDef.apszPath, u32Len);

    // Growing a deque at its end leaves existing elements at their addresses; the pointers kept in
    // attributes and nodes depend on that.
    m_dqValues.emplace_back();
    T_Value& stValue = m_dqValues.back();
    m_dqAttrs.emplace_back();
    CParamAttr& objAttr = m_dqAttrs.back();
    objAttr.m_eType = i_stDef.eType;
    switch (i_stDef.eType) {
    case E_ATTR_BOOL: objAttr.m_pValue = &stValue.bValue; break;
    case E_ATTR_INT: objAttr.m_pValue = &stValue.s32Value; break;
    case E_ATTR_UINT: objAttr.m_pValue = &stValue.u32Value; break;
    case E_ATTR_STRING: objAttr.m_pValue = &stValue.strValue; break;
    default: KIV_ASSERT(!"attribute type");
    }
    objAttr.m_pszUnit = i_stDef.pszUnit != nullptr ? i_stDef.pszUnit : "";
    objAttr.m_pszDefault = i_stDef.pszDefault;
    objAttr.m_pszKey = i_stDef.pszKey;
    objAttr.m_bExport = TRUE;
    objAttr.m_pszShortName = i_stDef.pszShortName != nullptr ? i_stDef.pszShortName : "xxxxx";
    objAttr.m_pszType = i_stDef.pszType;
    objAttr.m_pszRange = i_stDef.pszRange;
    objAttr.m_pszTail = i_stDef.pszTail != nullptr ? i_stDef.pszTail : "";
    objAttr.m_u32Events = i_stDef.u32Events;

    // Needs m_eType and m_pValue set above, as they choose the conversion and the field it fills.
    ConvertStr2Value(objAttr.m_eType, objAttr.m_pszDefault, objAttr.m_pValue);
    // The tables write timing defaults as they are shown ("1080P@60Hz"); the
    // value holds them as the parameter file does ("1080P_60").
    if (objAttr.m_eType == E_ATTR_STRING && IsTimingTitle(pNode->GetTitle()))
        TimingToStored(static_cast<std::string*>(objAttr.m_pValue));
    pNode->SetAttr(&objAttr);
    return pNode;
}

void CParam::AddParams(const T_ParamDef* i_pDefs, UInt32 i_u32Count)
{
    for (UInt32 i = 0; i < i_u32Count; ++i)
        AddParam(i_pDefs[i]);
}

CParamNode* CParam::AddMatrix(const char* i_pszTitle, const std::vector<const char*>& i_vecColumns)
{
    // Held by unique_ptr so that the matrix keeps its address when the vector grows.
    m_vecMatrices.emplace_back(new CMatrixAttr);
    CMatrixAttr* pMatrix = m_vecMatrices.back().get();
    pMatrix->m_u32Rows = 1;
    pMatrix->m_vecRowNames.push_back("Input");
    pMatrix->m_u32Columns = static_cast<UInt32>(i_vecColumns.size());
    pMatrix->m_vecColumnNames = i_vecColumns;
    CParamNode* pNode = m_objRoot.GetOrAddChild(i_pszTitle);
    pNode->SetMatrix(pMatrix);
    return pNode;
}

void CParam::RemoveGroup(const char* const* i_ppszPath)
{
    UInt32 u32Len = PathLength(i_ppszPath, 32);
    KIV_ASSERT(u32Len >= 1);
    // A group that is not in the tree is created here and removed again below.
    CParamNode* pNode = FindOrAddPath(i_ppszPath, u32Len);
    pNode->GetParent()->RemoveChild(pNode);
}
