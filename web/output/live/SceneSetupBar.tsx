// The screens panel's header: its title and the scene setup's import, export and account save.
import { useState, type ReactNode } from "react";
import { CloudUpload, Download, Monitor, Upload } from "lucide-react";
import { useAppStore } from "../../content/store";
import { Tooltip } from "../../ui/Tooltip";
import { exportSceneSetup, importSceneSetup } from "../../content/persistence/sceneFile";
import { SaveSceneDialog } from "./SaveSceneDialog";

function BarButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <Tooltip content={label} side="bottom">
      <button
        type="button"
        aria-label={label}
        onClick={onClick}
        className="flex h-8 w-8 items-center justify-center rounded-lg text-muted-foreground transition-colors hover:bg-muted hover:text-foreground"
      >
        {children}
      </button>
    </Tooltip>
  );
}

export function SceneSetupBar() {
  const isSignedIn = useAppStore((s) => s.isSignedIn);
  const [saving, setSaving] = useState(false);
  return (
    <div dir="rtl" className="flex h-[60px] shrink-0 items-center gap-2 px-3">
      <Monitor size={17} className="text-primary" />
      <h2 className="t-panel-title flex-1">شاشات العرض</h2>
      {isSignedIn && (
        <BarButton label="حفظ في الحساب" onClick={() => setSaving(true)}>
          <CloudUpload size={16} />
        </BarButton>
      )}
      <BarButton label="استيراد إعداد المشاهد" onClick={() => void importSceneSetup()}>
        <Upload size={16} />
      </BarButton>
      <BarButton label="تصدير إعداد المشاهد" onClick={() => void exportSceneSetup()}>
        <Download size={16} />
      </BarButton>
      {saving && <SaveSceneDialog onClose={() => setSaving(false)} />}
    </div>
  );
}
