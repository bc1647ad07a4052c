// CParamNode: one node of a model's parameter tree. Groups ("Video",
// "Encoder", ...) have children; a parameter leaf carries a CParamAttr; the
// input matrix node carries a CMatrixAttr. A node's ID is its kind letter
// ("M" group or matrix, "P" parameter) followed by one character per level,
// the sibling index of each node on the path from the top; it is what export
// files identify settings by, so IDs never change once given.
#ifndef TOOLS_KIVCONFIG_PARAMNODE_H
#define TOOLS_KIVCONFIG_PARAMNODE_H

#include <tinyxml2.h>

#include "baselib/ostypes.h"

class CParamAttr;
class CMatrixAttr;
class CKivParamFile;
class CXmlParamFile;

// Section of the parameter file that holds every setting.
#define KIV_PARAM_SECTION "CHANNEL_1"

// '0'..'9' for 0..9, 'A'..'Z' for 10..35; a larger index is a programming error.
char GetIDChar(UInt32 i_u32ModuleCnt);

class CParamNode
{
public:
    // The root: title "config", no ID.
    CParamNode();
    ~CParamNode();
    CParamNode(const CParamNode&) = delete;
    CParamNode& operator=(const CParamNode&) = delete;

    // The child titled exactly i_pszTitle, appended (kind "M") when missing.
    // The title is not copied: tables pass literals.
    CParamNode* GetOrAddChild(const char* i_pszTitle);
    // Deletes every descendant.
    void ReleaseChildren();
    // Unlinks the child from this node and deletes it with its subtree; its
    // siblings keep their IDs.
    void RemoveChild(CParamNode* i_pChild);

    // Makes this node a parameter leaf (kind "P") / the matrix node.
    void SetAttr(CParamAttr* i_pAttr);
    void SetMatrix(CMatrixAttr* i_pMatrix);

    // The four walks, depth first from this node.
    void LoadFromParamFile(CKivParamFile* io_pFile);
    void SaveToParamFile(CXmlParamFile* io_pFile);
    // i_pXml is the document for the root (which writes "Config").
    void ExportXml(tinyxml2::XMLNode* io_pXml);
    // i_pXml is the document for the root; nullptr imports nothing. ORs the
    // event bits of every imported parameter into g_eEvents.
    void ImportXml(const tinyxml2::XMLNode* i_pXml);

    const char* GetID() const { return m_szID; }
    const char* GetTitle() const { return m_pszTitle; }
    CParamNode* GetParent() const { return m_pParent; }
    CParamNode* GetFirstChild() const { return m_pFirstChild; }
    CParamNode* GetNext() const { return m_pNext; }
    CParamAttr* GetAttr() const { return m_pAttr; }
    UInt32 GetDepth() const { return m_u32Depth; }
    UInt32 GetIndex() const { return m_u32Index; }

private:
    CParamNode(CParamNode* i_pParent, const char* i_pszTitle, UInt32 i_u32Index);

    void ExportParam(tinyxml2::XMLNode* io_pXml) const;
    void ExportMatrix(tinyxml2::XMLNode* io_pXml) const;
    void ImportParam(const tinyxml2::XMLNode* i_pXml);
    void ImportMatrix(const tinyxml2::XMLNode* i_pXml);
    const tinyxml2::XMLElement* FindModule(const tinyxml2::XMLNode* i_pXml) const;

    CParamNode* m_pPrev;
    CParamNode* m_pNext;
    CParamNode* m_pParent;
    CParamNode* m_pFirstChild;
    CParamNode* m_pLastChild;
    char m_szID[32];
    const char* m_pszTitle;
    CParamAttr* m_pAttr;
    CMatrixAttr* m_pMatrix;
    UInt32 m_u32Depth;
    UInt32 m_u32Index;
};

#endif
