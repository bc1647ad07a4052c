// A controller (CEncoderTest) with a plug detector and the program's
// control actions over both, the TS recorder and the USB detector, installed
// as the local control's actions for the test.
#ifndef TESTS_PELVAR_CONTROLTESTUTIL_H
#define TESTS_PELVAR_CONTROLTESTUTIL_H

#include "recorder/usbdetect.h"

#include "encodertestutil.h"
#include "localcontrol.h"
#include "localcontrolactions.h"
#include "plugdetect.h"
#include "tsrecord.h"

class CControlTest : public CEncoderTest
{
protected:
    void SetUp() override
    {
        CEncoderTest::SetUp();
        m_pPlug = new CPlugDetect(0);
        m_pActions = new CProgramControlActions(m_pEnc, m_pPlug, &g_objTsRecord, &g_objUsbDetecter);
        SetControlActions(m_pActions);
    }
    void TearDown() override
    {
        SetControlActions(nullptr);
        delete m_pActions;
        delete m_pPlug;
        CEncoderTest::TearDown();
    }

    CPlugDetect* m_pPlug = nullptr;
    CProgramControlActions* m_pActions = nullptr;
};

#endif
