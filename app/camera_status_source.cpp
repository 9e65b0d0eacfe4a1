/*
 * Provides the default camera source and a pointer that lets a replacement source take its place.
 * The default source lists and drives cameras through the toolkit's multimedia module. startCamera
 * first releases any earlier camera, so at most one camera and its capture object exist at a time.
 * releaseCamera stops and deletes both and nulls the pointers, so cameraStatus then reports the
 * camera as unavailable.
 */
#include "app/camera_status_source.h"

#include <QCamera>
#include <QCameraImageCapture>
#include <QCameraInfo>

namespace {

class MultimediaCameraSource : public CameraStatusSource
{
public:
    QStringList cameraDeviceNames() override
    {
        QStringList names;
        for (const QCameraInfo& info : QCameraInfo::availableCameras())
            names << info.deviceName();
        return names;
    }

    int startCamera(const QString& deviceName) override
    {
        // Without this, a second start would overwrite the pointers and leave the earlier camera
        // running.
        releaseCamera();
        const QCameraInfo info =
            deviceName.isEmpty() ? QCameraInfo() : QCameraInfo(deviceName.toUtf8());
        m_camera = new QCamera(info);
        m_capture = new QCameraImageCapture(m_camera);
        m_camera->start();
        return m_camera->status();
    }

    int cameraStatus() override
    {
        return m_camera != nullptr ? m_camera->status() : QCamera::UnavailableStatus;
    }

    void releaseCamera() override
    {
        if (m_camera == nullptr)
            return;
        m_camera->stop();
        m_camera->unload();
        // The capture is bound to the camera; it goes first.
        delete m_capture;
        delete m_camera;
        m_capture = nullptr;
        m_camera = nullptr;
    }

private:
    QCamera* m_camera = nullptr;
    QCameraImageCapture* m_capture = nullptr;
};

MultimediaCameraSource s_multimediaSource;
CameraStatusSource* s_source = nullptr;

} // namespace

CameraStatusSource* cameraStatusSource()
{
    // A null replacement falls back to the built-in source.
    return s_source != nullptr ? s_source : &s_multimediaSource;
}

void setCameraStatusSource(CameraStatusSource* source)
{
    s_source = source;
}
