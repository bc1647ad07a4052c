// CParam: a product model's settings: the parameter tree, the attribute of
// every parameter and one value field per parameter. A subclass per model
// builds its tree in BuildParamTree from a table; the tool then walks it.
#ifndef TOOLS_KIVCONFIG_PARAM_H
#define TOOLS_KIVCONFIG_PARAM_H

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "matrixattr.h"
#include "paramattr.h"
#include "paramnode.h"

// One row of a model table. apszPath holds the group titles from the top
// and ends with the parameter's own title; unused entries stay nullptr, as
// do an absent short name ("xxxxx"), unit and tail ("").
struct T_ParamDef {
    const char* apszPath[6];
    const char* pszKey;
    E_ATTR_TYPE eType;
    const char* pszType;
    const char* pszRange;
    const char* pszDefault;
    UInt32 u32Events;
    const char* pszShortName = nullptr;
    const char* pszUnit = nullptr;
    const char* pszTail = nullptr;
};

class CParam
{
public:
    CParam() = default;
    virtual ~CParam() = default;
    CParam(const CParam&) = delete;
    CParam& operator=(const CParam&) = delete;

    // Builds the model's tree; called once, before any walk.
    virtual void BuildParamTree() {}

    CParamNode* GetRoot() { return &m_objRoot; }

protected:
    // Creates the parameter of one row (its groups where missing) and gives
    // it the row's default as its value. On an existing parameter it puts a
    // new attribute and value field in place of the old ones.
    CParamNode* AddParam(const T_ParamDef& i_stDef);
    void AddParams(const T_ParamDef* i_pDefs, UInt32 i_u32Count);
    // The matrix node (a child of the root), with one row "Input".
    CParamNode* AddMatrix(const char* i_pszTitle, const std::vector<const char*>& i_vecColumns);
    // Removes the group at the path (nullptr-terminated) with everything below.
    void RemoveGroup(const char* const* i_ppszPath);

    CParamNode* FindOrAddPath(const char* const* i_ppszPath, UInt32 i_u32Count);

private:
    // Value fields: one per parameter, whatever its type; the node's
    // attribute points at the field of its type.
    struct T_Value {
        Bool bValue = FALSE;
        SInt32 s32Value = 0;
        UInt32 u32Value = 0;
        std::string strValue;
    };

    std::deque<CParamAttr> m_dqAttrs;
    std::deque<T_Value> m_dqValues;
    std::vector<std::unique_ptr<CMatrixAttr>> m_vecMatrices;
    // Declared last: destroyed first, while the attributes still exist.
    CParamNode m_objRoot;
};

#endif
