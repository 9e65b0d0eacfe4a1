#pragma once

#include <QString>
#include <QStringList>

// Where the camera question gets its facts: the cameras present and the status a camera
// reports once it was started. The program asks the toolkit's multimedia module; tests put
// a source of their own in its place.
class CameraStatusSource
{
public:
    virtual ~CameraStatusSource() = default;

    // Device names of the cameras present, in the toolkit's order.
    virtual QStringList cameraDeviceNames() = 0;
    // Creates the camera of that device (empty: an empty camera description) with an image
    // capture bound to it, starts it and returns its status (a QCamera::Status) at once.
    virtual int startCamera(const QString& deviceName) = 0;
    // The status of the camera of the last start as it stands now; it may change while
    // events are handled.
    virtual int cameraStatus() = 0;
    // Stops, unloads and deletes the camera of the last start.
    virtual void releaseCamera() = 0;
};

// The source in use: the toolkit's, unless replaced.
CameraStatusSource* cameraStatusSource();
// Puts source in use (null: the toolkit's again); the caller keeps it alive meanwhile.
void setCameraStatusSource(CameraStatusSource* source);
