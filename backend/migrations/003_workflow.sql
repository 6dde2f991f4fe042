-- Workflow definitions, their nodes and edges, the projects they are
-- assigned to, their running instances and the record of every node run.
-- Timestamps are RFC 3339 text. Nothing cascades: callers delete the parts
-- of a workflow themselves.

CREATE TABLE IF NOT EXISTS workflows (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT,
    category TEXT NOT NULL DEFAULT 'general',
    version INTEGER DEFAULT 1,
    status TEXT DEFAULT 'draft',
    config TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS workflow_nodes (
    id TEXT PRIMARY KEY,
    workflow_id TEXT NOT NULL,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    position_x INTEGER DEFAULT 0,
    position_y INTEGER DEFAULT 0,
    config TEXT NOT NULL,
    timeout INTEGER DEFAULT 300,
    retry_count INTEGER DEFAULT 3,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_workflow_nodes_workflow_id ON workflow_nodes (workflow_id);

CREATE TABLE IF NOT EXISTS workflow_edges (
    id TEXT PRIMARY KEY,
    workflow_id TEXT NOT NULL,
    source_id TEXT NOT NULL,
    target_id TEXT NOT NULL,
    condition TEXT,
    label TEXT
);
CREATE INDEX IF NOT EXISTS idx_workflow_edges_workflow_id ON workflow_edges (workflow_id);

CREATE TABLE IF NOT EXISTS workflow_instances (
    id TEXT PRIMARY KEY,
    workflow_id TEXT NOT NULL,
    project_id TEXT,
    name TEXT NOT NULL,
    status TEXT DEFAULT 'pending',
    current_node_id TEXT,
    variables TEXT,
    result TEXT,
    error TEXT,
    started_at TEXT,
    completed_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_workflow_instances_workflow_id ON workflow_instances (workflow_id);
CREATE INDEX IF NOT EXISTS idx_workflow_instances_project_id ON workflow_instances (project_id);
CREATE INDEX IF NOT EXISTS idx_workflow_instances_status ON workflow_instances (status);

CREATE TABLE IF NOT EXISTS workflow_assignments (
    id TEXT PRIMARY KEY,
    workflow_id TEXT NOT NULL,
    project_id TEXT NOT NULL,
    config TEXT,
    is_active NUMERIC DEFAULT 1,
    priority INTEGER DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_workflow_assignments_workflow_id ON workflow_assignments (workflow_id);
CREATE INDEX IF NOT EXISTS idx_workflow_assignments_project_id ON workflow_assignments (project_id);

CREATE TABLE IF NOT EXISTS workflow_node_executions (
    id TEXT PRIMARY KEY,
    instance_id TEXT NOT NULL,
    node_id TEXT NOT NULL,
    status TEXT DEFAULT 'pending',
    input TEXT,
    output TEXT,
    error TEXT,
    started_at TEXT,
    completed_at TEXT,
    created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_workflow_node_executions_instance_id ON workflow_node_executions (instance_id);
