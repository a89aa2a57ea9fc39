// Umbrella header: every public header of the engine layer.
#pragma once

#include "engine/core/Director.h"
#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Renderer.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Touch.h"

#include "engine/action/Action.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/ActionManager.h"
#include "engine/action/Animation.h"

#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"

#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"

// Headers of the resource, widget, audio and system parts, as they are published.
#if __has_include("engine/resource/Texture2D.h")
#include "engine/resource/Texture2D.h"
#endif
#if __has_include("engine/resource/TextureCache.h")
#include "engine/resource/TextureCache.h"
#endif
#if __has_include("engine/resource/SpriteFrame.h")
#include "engine/resource/SpriteFrame.h"
#endif
#if __has_include("engine/resource/SpriteFrameCache.h")
#include "engine/resource/SpriteFrameCache.h"
#endif
#if __has_include("engine/resource/Plist.h")
#include "engine/resource/Plist.h"
#endif
#if __has_include("engine/resource/BMFont.h")
#include "engine/resource/BMFont.h"
#endif
#if __has_include("engine/resource/ParticleConfig.h")
#include "engine/resource/ParticleConfig.h"
#endif
#if __has_include("engine/scene/LabelTTF.h")
#include "engine/scene/LabelTTF.h"
#endif
#if __has_include("engine/scene/LabelBMFont.h")
#include "engine/scene/LabelBMFont.h"
#endif
#if __has_include("engine/scene/ParticleSystem.h")
#include "engine/scene/ParticleSystem.h"
#endif
#if __has_include("engine/scene/Scale9Sprite.h")
#include "engine/scene/Scale9Sprite.h"
#endif
#if __has_include("engine/scene/EditBox.h")
#include "engine/scene/EditBox.h"
#endif
#if __has_include("engine/scene/ScrollView.h")
#include "engine/scene/ScrollView.h"
#endif
#if __has_include("engine/audio/SimpleAudioEngine.h")
#include "engine/audio/SimpleAudioEngine.h"
#endif
#if __has_include("engine/system/MessageBox.h")
#include "engine/system/MessageBox.h"
#endif
#if __has_include("engine/system/NotificationCenter.h")
#include "engine/system/NotificationCenter.h"
#endif
