// The confirmation shown when a dialog's action has succeeded.
import { motion } from "framer-motion";
import { Check } from "lucide-react";

export interface SuccessMessageProps {
  message: string;
  sub?: string;
}

export function SuccessMessage({ message, sub }: SuccessMessageProps) {
  return (
    <motion.div
      className="flex flex-col items-center gap-3 py-4"
      initial={{ opacity: 0, y: 6 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: -4 }}
      transition={{ duration: 0.2 }}
    >
      <motion.div
        className="flex h-14 w-14 items-center justify-center rounded-full bg-emerald-500/15"
        initial={{ scale: 0 }}
        animate={{ scale: 1 }}
        transition={{ type: "spring", stiffness: 420, damping: 18, delay: 0.05 }}
      >
        <Check size={28} strokeWidth={2.5} className="text-emerald-500" />
      </motion.div>
      <p className="text-[13px] font-semibold text-foreground">{message}</p>
      {sub ? <p className="text-center text-[11px] leading-relaxed text-muted-foreground">{sub}</p> : null}
    </motion.div>
  );
}
